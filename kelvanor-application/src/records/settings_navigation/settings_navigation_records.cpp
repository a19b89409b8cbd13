/*
 * Declares the published state of the Settings dialog and the records that open, close or inspect
 * it. The `revision` in a View is what a caller hands back as `expected_revision` in Open or
 * Close, so a command can be matched with the state it was prepared against. View and Open share
 * the Tab names, which makes those strings part of both the state and the command.
 */
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"

namespace kelvanor::application::records::settings_navigation {

// The argument serves overload selection only and its value is not read. These strings are also
// listed by hand in the description of Open's `tab`, so a new or renamed tab has to be changed in
// both places.
const UnitEnumSpec& unit_enum_spec(Tab) {
    static const UnitEnumSpec spec{
        .name = "Tab",
        .identity = "kelvanor_application::settings_navigation::Tab",
        .names = {"general", "satellite_view", "assistants", "script_settings", "page"}};
    return spec;
}

// This is the one record here that sets `unknown_keys`, so keys it does not declare are skipped
// when it is read. `dialog`, `page` and `tab` describe an open dialog and can hold no value. If
// the dialog opens while page A is the target and the user then moves to page B, `page` still
// names A, so it must not be taken for the page now in view.
const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::settings_navigation::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::revision, kinds::U64>(
             "revision", {.description = "revision of the published Settings navigation state"}),
         application::field<&View::window, kinds::UuidText>(
             "window", {.description = "identity of the main window that holds the dialog"}),
         application::field<&View::dialog, kinds::Optional<kinds::UuidText>>(
             "dialog",
             {.description = "identity of the open Settings dialog; no value when none is open"}),
         application::field<&View::page, kinds::Optional<kinds::UuidText>>(
             "page",
             {.description = "the page identity that the dialog captured as its target when it "
                             "opened; it stays the target while workspace tabs change"}),
         application::field<&View::tab, kinds::Optional<UnitEnum<Tab>>>(
             "tab", {.description = "the selected tab of the open dialog"}),
         application::field<&View::blocked_by_other_modal, kinds::Bool>(
             "blocked_by_other_modal",
             {.description = "whether another modal dialog blocks Settings navigation"}),
         application::field<&View::page_controls_prepared, kinds::Bool>(
             "page_controls_prepared",
             {.description = "whether the controls of the Page tab have been prepared"})});
    return spec;
}

// `tab` is not optional here, unlike in View, so an open command has to name the tab to show.
const RecordSpec<Open>& Open::spec() {
    static const auto spec = declare_record<Open>(
        {.name = "Open", .identity = "kelvanor_application::settings_navigation::Open"},
        {application::field<&Open::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the settings navigation revision the command was prepared against"}),
         application::field<&Open::tab, UnitEnum<Tab>>(
             "tab", {.description = "the tab to show: \"general\", \"satellite_view\", "
                                    "\"assistants\", \"script_settings\" or \"page\""})});
    return spec;
}

// The only input is the revision, so the record does not name a dialog or window by its identity.
const RecordSpec<Close>& Close::spec() {
    static const auto spec = declare_record<Close>(
        {.name = "Close", .identity = "kelvanor_application::settings_navigation::Close"},
        {application::field<&Close::expected_revision, kinds::U64>(
            "expected_revision",
            {.description = "the published revision of the open Settings dialog"})});
    return spec;
}

// Has no `expected_revision`, unlike Open and Close; `allow_older` may be left out.
const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::settings_navigation::Inspect"},
        {application::field<&Inspect::allow_older, kinds::Bool>("allow_older",
                                                                {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::records::settings_navigation
