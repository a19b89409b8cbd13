#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"

namespace kelvanor::application::records::settings_navigation {

const UnitEnumSpec& unit_enum_spec(Tab) {
    static const UnitEnumSpec spec{
        .name = "Tab",
        .identity = "kelvanor_application::settings_navigation::Tab",
        .names = {"general", "satellite_view", "assistants", "script_settings", "page"}};
    return spec;
}

const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::settings_navigation::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::revision, kinds::U64>("revision"),
         application::field<&View::window, kinds::UuidText>("window"),
         application::field<&View::dialog, kinds::Optional<kinds::UuidText>>("dialog"),
         application::field<&View::page, kinds::Optional<kinds::UuidText>>("page"),
         application::field<&View::tab, kinds::Optional<UnitEnum<Tab>>>("tab"),
         application::field<&View::blocked_by_other_modal, kinds::Bool>("blocked_by_other_modal"),
         application::field<&View::page_controls_prepared, kinds::Bool>("page_controls_prepared")});
    return spec;
}

const RecordSpec<Open>& Open::spec() {
    static const auto spec = declare_record<Open>(
        {.name = "Open", .identity = "kelvanor_application::settings_navigation::Open"},
        {application::field<&Open::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Open::tab, UnitEnum<Tab>>("tab")});
    return spec;
}

const RecordSpec<Close>& Close::spec() {
    static const auto spec = declare_record<Close>(
        {.name = "Close", .identity = "kelvanor_application::settings_navigation::Close"},
        {application::field<&Close::expected_revision, kinds::U64>("expected_revision")});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::settings_navigation::Inspect"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::settings_navigation
