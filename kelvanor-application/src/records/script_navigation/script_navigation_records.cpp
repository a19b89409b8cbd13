#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"

namespace kelvanor::application::records::script_navigation {

const UnitEnumSpec& unit_enum_spec(Tab) {
    static const UnitEnumSpec spec{
        .name = "Tab",
        .identity = "kelvanor_application::script_navigation::Tab",
        .names = {"math", "events", "aggregations", "modules"},
        .descriptions = {"math channel scripts", "event scripts", "custom aggregation scripts",
                         "library files shared through `require`"}};
    return spec;
}

const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::script_navigation::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::revision, kinds::U64>("revision"),
         application::field<&View::window, kinds::Optional<kinds::UuidText>>("window"),
         application::field<&View::tab, kinds::Optional<UnitEnum<Tab>>>("tab"),
         application::field<&View::library_visible, kinds::Bool>("library_visible"),
         application::field<&View::filtering, kinds::Bool>("filtering"),
         application::field<&View::visible_results, kinds::Usize>("visible_results"),
         application::field<&View::search, kinds::Text>("search"),
         application::field<&View::search_truncated, kinds::Bool>("search_truncated"),
         application::field<&View::selected, kinds::Optional<kinds::Text>>("selected"),
         application::field<&View::editor, kinds::Optional<kinds::Text>>("editor"),
         application::field<&View::dirty, kinds::Bool>("dirty"),
         application::field<&View::saving, kinds::Bool>("saving"),
         application::field<&View::validating, kinds::Bool>("validating"),
         application::field<&View::changed_on_disk, kinds::Bool>("changed_on_disk")});
    return spec;
}

const RecordSpec<SelectTab>& SelectTab::spec() {
    static const auto spec = declare_record<SelectTab>(
        {.name = "SelectTab", .identity = "kelvanor_application::script_navigation::SelectTab"},
        {application::field<&SelectTab::expected_revision, kinds::U64>("expected_revision"),
         application::field<&SelectTab::tab, UnitEnum<Tab>>("tab")});
    return spec;
}

const RecordSpec<OpenEditor>& OpenEditor::spec() {
    static const auto spec = declare_record<OpenEditor>(
        {.name = "OpenEditor", .identity = "kelvanor_application::script_navigation::OpenEditor"},
        {application::field<&OpenEditor::expected_revision, kinds::U64>("expected_revision"),
         application::field<&OpenEditor::path, kinds::Text>("path"),
         application::field<&OpenEditor::script_revision, kinds::Text>("script_revision")});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::script_navigation::Inspect"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::script_navigation
