/*
 * Declares the JSON form of the Scripts window navigation: the state that is reported and the
 * requests sent against it. Each spec function builds its description on the first call, in a
 * function-local static, and returns a reference to that one object, so callers can keep the
 * reference. A field entry ties a member to its key, its kind and its text, so a change to a
 * member's type has to be matched by the kind named here.
 */
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"

namespace kelvanor::application::records::script_navigation {

// The parameter is unnamed because only its type matters: it picks this overload, and its value is
// not read. Names and descriptions pair up by position, so a tab added in the middle needs an
// entry at the same place in both lists.
const UnitEnumSpec& unit_enum_spec(Tab) {
    static const UnitEnumSpec spec{
        .name = "Tab",
        .identity = "kelvanor_application::script_navigation::Tab",
        .names = {"math", "events", "aggregations", "modules"},
        // Only the two tabs whose names do not say what they hold are described.
        .descriptions = {"", "",
                         "Custom aggregations (`kind = \"aggregation\"`) chosen wherever widgets\n"
                         "choose an aggregation.",
                         "Library modules shared by scripts through `require`."}};
    return spec;
}

// Unknown keys are skipped here, an option the request records below do not set. The declaration
// does not itself tie fields together, so whoever fills the record must keep related ones
// consistent. By the texts, a search of 300 characters is reported as its first 256 with
// search_truncated true, while one of exactly 256 is reported whole with search_truncated false.
// Likewise visible_results has to be read together with filtering.
const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::script_navigation::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::revision, kinds::U64>(
             "revision", {.description = "the navigation revision; navigation operations quote it "
                                         "as their expected revision"}),
         application::field<&View::window, kinds::Optional<kinds::UuidText>>(
             "window", {.description = "the open Scripts window; no value when none is open"}),
         application::field<&View::tab, kinds::Optional<UnitEnum<Tab>>>(
             "tab",
             {.description =
                  "the library tab shown: `math`, `events`, `aggregations` (custom aggregation "
                  "scripts) or `modules` (library files shared through `require`)"}),
         application::field<&View::library_visible, kinds::Bool>(
             "library_visible", {.description = "the library list is visible"}),
         application::field<&View::filtering, kinds::Bool>(
             "filtering",
             {.description = "the library's asynchronous filtering is still running; "
                             "`visible_results` is reliable only when this is `false`"}),
         application::field<&View::visible_results, kinds::Usize>(
             "visible_results", {.description = "number of scripts the library currently shows"}),
         application::field<&View::search, kinds::Text>(
             "search", {.description = "the search text, at most its first 256 characters"}),
         application::field<&View::search_truncated, kinds::Bool>(
             "search_truncated",
             {.description =
                  "the search text was longer than 256 characters and `search` holds its start"}),
         application::field<&View::selected, kinds::Optional<kinds::Text>>(
             "selected", {.description = "library-relative path of the selected script"}),
         application::field<&View::editor, kinds::Optional<kinds::Text>>(
             "editor", {.description = "library-relative path of the script open in the editor"}),
         application::field<&View::dirty, kinds::Bool>(
             "dirty", {.description = "the editor holds unsaved changes"}),
         application::field<&View::saving, kinds::Bool>(
             "saving", {.description = "a save of the editor's text is running"}),
         application::field<&View::validating, kinds::Bool>(
             "validating", {.description = "a validation of the editor's text is running"}),
         application::field<&View::changed_on_disk, kinds::Bool>(
             "changed_on_disk",
             {.description = "the file open in the editor changed on disk since it was loaded"})});
    return spec;
}

// The tab is a plain enum here, whereas View holds it as an optional: the state may have no tab to
// report, but a request has to name one. The expected revision is the number a client took from
// View::revision.
const RecordSpec<SelectTab>& SelectTab::spec() {
    static const auto spec = declare_record<SelectTab>(
        {.name = "SelectTab", .identity = "kelvanor_application::script_navigation::SelectTab"},
        {application::field<&SelectTab::expected_revision, kinds::U64>(
             "expected_revision", {.description = "the revision of the Scripts window navigation "
                                                  "(the `scripts_window` feature's revision)"}),
         application::field<&SelectTab::tab, UnitEnum<Tab>>(
             "tab", {.description = "the library tab to show"})});
    return spec;
}

// Path and script_revision are declared as plain text, so reading this record does not test their
// form. That is the work of check_open_editor, which refuses a path such as "../a" or a revision
// that is not 64 hex digits. The two revisions are unrelated: expected_revision is a navigation
// counter, script_revision a hash of the source.
const RecordSpec<OpenEditor>& OpenEditor::spec() {
    static const auto spec = declare_record<OpenEditor>(
        {.name = "OpenEditor", .identity = "kelvanor_application::script_navigation::OpenEditor"},
        {application::field<&OpenEditor::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the Scripts navigation revision the command was prepared against"}),
         application::field<&OpenEditor::path, kinds::Text>(
             "path", {.description =
                          "the script's library-relative path, as listed by the script library"}),
         application::field<&OpenEditor::script_revision, kinds::Text>(
             "script_revision",
             {.description =
                  "SHA-256 revision from scripts.list/read; the source must be published."})});
    return spec;
}

// The one field is defaulted, so an empty object is a complete request.
const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::script_navigation::Inspect"},
        {application::field<&Inspect::allow_older, kinds::Bool>("allow_older",
                                                                {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::records::script_navigation
