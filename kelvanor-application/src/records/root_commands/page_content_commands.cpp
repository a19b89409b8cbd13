#include "kelvanor-application/records/root_commands/page_content_commands.hpp"

namespace kelvanor::application::records::root_commands {

using application::field;

namespace {

constexpr std::string_view revision_text =
    "the workspace revision the command was prepared against";

}  // namespace

const RecordSpec<AddDetector>& AddDetector::spec() {
    static const auto spec = declare_record<AddDetector>(
        {.name = "Add", .identity = "kelvanor_application::page_events::Add"},
        {field<&AddDetector::expected_revision, kinds::U64>("expected_revision",
                                                            {.description = revision_text}),
         field<&AddDetector::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&AddDetector::script, Record<EventScript>>(
             "script",
             {.description = "the library script, its source revision and its arguments"}),
         field<&AddDetector::enabled, kinds::Bool>(
             "enabled", {.defaulted = true, .description = "whether the detector runs"}),
         field<&AddDetector::index, kinds::Optional<kinds::Usize>>(
             "index", {.description = "the insertion position among the page's detectors"})});
    return spec;
}

const RecordSpec<ConfigureDetector>& ConfigureDetector::spec() {
    static const auto spec = declare_record<ConfigureDetector>(
        {.name = "Configure", .identity = "kelvanor_application::page_events::Configure"},
        {field<&ConfigureDetector::expected_revision, kinds::U64>("expected_revision",
                                                                  {.description = revision_text}),
         field<&ConfigureDetector::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&ConfigureDetector::target, kinds::UuidText>("target",
                                                            {.description = "the detector"}),
         field<&ConfigureDetector::enabled, kinds::Optional<kinds::Bool>>(
             "enabled", {.description = "none keeps the state"}),
         field<&ConfigureDetector::script, kinds::Optional<Record<EventScript>>>(
             "script", {.description = "none keeps the script"})});
    return spec;
}

const RecordSpec<Markers>& Markers::spec() {
    static const auto spec = declare_record<Markers>(
        {.name = "Markers", .identity = "kelvanor_application::page_events::Markers"},
        {field<&Markers::expected_revision, kinds::U64>("expected_revision",
                                                        {.description = revision_text}),
         field<&Markers::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&Markers::show_markers, kinds::Optional<kinds::Bool>>(
             "show_markers", {.description = "none keeps the setting"}),
         field<&Markers::filters, kinds::Optional<widgets::EventFilters>>(
             "filters",
             {.description = "Alternative event filters; an empty list shows all events."})});
    return spec;
}

const RecordSpec<ReorderDetectors>& ReorderDetectors::spec() {
    static const auto spec = declare_record<ReorderDetectors>(
        {.name = "Reorder", .identity = "kelvanor_application::page_events::Reorder"},
        {field<&ReorderDetectors::expected_revision, kinds::U64>("expected_revision",
                                                                 {.description = revision_text}),
         field<&ReorderDetectors::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&ReorderDetectors::order, kinds::List<kinds::UuidText>>(
             "order", {.description = "every current detector identity exactly once"})});
    return spec;
}

const RecordSpec<SetOverride>& SetOverride::spec() {
    static const auto spec = declare_record<SetOverride>(
        {.name = "Set", .identity = "kelvanor_application::page_settings::Set"},
        {field<&SetOverride::expected_revision, kinds::U64>("expected_revision",
                                                            {.description = revision_text}),
         field<&SetOverride::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&SetOverride::name, kinds::Text>(
             "name", {.description = "the setting's name as scripts declare it"}),
         field<&SetOverride::value, kinds::F64>("value",
                                                {.description = "the value in the given unit"}),
         // Defaulted: the positional form may end before it.
         field<&SetOverride::unit, kinds::Optional<kinds::Text>>(
             "unit", {.defaulted = true, .description = "a unit label; none for a plain number"})});
    return spec;
}

const RecordSpec<RemoveOverride>& RemoveOverride::spec() {
    static const auto spec = declare_record<RemoveOverride>(
        {.name = "Remove", .identity = "kelvanor_application::page_settings::Remove"},
        {field<&RemoveOverride::expected_revision, kinds::U64>("expected_revision",
                                                               {.description = revision_text}),
         field<&RemoveOverride::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&RemoveOverride::name, kinds::Text>("name", {.description = "the setting"})});
    return spec;
}

const RecordSpec<MoveRow>& MoveRow::spec() {
    static const auto spec = declare_record<MoveRow>(
        {.name = "MoveRow", .identity = "kelvanor_application::transfers::MoveRow"},
        {field<&MoveRow::expected_revision, kinds::U64>("expected_revision",
                                                        {.description = revision_text}),
         field<&MoveRow::target, kinds::UuidText>("target",
                                                  {.description = "the plot or widget row"}),
         field<&MoveRow::page, kinds::UuidText>("page", {.description = "the destination page"}),
         field<&MoveRow::index, kinds::Usize>(
             "index", {.description = "the row position in the destination page, before "
                                      "insertion"})});
    return spec;
}

const RecordSpec<MoveWidget>& MoveWidget::spec() {
    static const auto spec = declare_record<MoveWidget>(
        {.name = "MoveWidget", .identity = "kelvanor_application::transfers::MoveWidget"},
        {field<&MoveWidget::expected_revision, kinds::U64>("expected_revision",
                                                           {.description = revision_text}),
         field<&MoveWidget::target, kinds::UuidText>("target", {.description = "the widget"}),
         field<&MoveWidget::page, kinds::UuidText>("page", {.description = "the destination page"}),
         field<&MoveWidget::row, kinds::Optional<kinds::UuidText>>(
             "row", {.description = "an existing destination row; none creates a row"}),
         field<&MoveWidget::index, kinds::Optional<kinds::Usize>>(
             "index", {.description = "the widget index in that row, or the new row's index"})});
    return spec;
}

const UnitEnumSpec& unit_enum_spec(Detail) {
    static const UnitEnumSpec spec{.name = "Detail",
                                   .identity = "kelvanor_application::pages::Detail",
                                   .names = {"full", "summary"}};
    return spec;
}

const RecordSpec<ReadPage>& ReadPage::spec() {
    static const auto spec = declare_record<ReadPage>(
        {.name = "ReadPage", .identity = "kelvanor_application::pages::ReadPage"},
        {field<&ReadPage::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&ReadPage::expected_revision, kinds::Optional<kinds::U64>>(
             "expected_revision",
             {.description = "the revision the caller expects the configuration to have"}),
         field<&ReadPage::detail, UnitEnum<Detail>>(
             "detail",
             {.defaulted = true,
              .description =
                  "`full` (default) returns the loadable configuration with every\n"
                  "embedded script and module source. `summary` replaces each source with\n"
                  "its SHA-256 revision and lists the page's scripts once, with their\n"
                  "modules, use count and status against the current library; it is not\n"
                  "loadable by pages.load or pages.replace."})});
    return spec;
}

const UntaggedEnumSpec<Reference::Alternatives>& Reference::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "Reference",
        .identity = "kelvanor_application::page_events::Reference",
        .variants = {untagged_value<Alternatives, 0, kinds::UuidText>(),
                     untagged_struct<Alternatives, 1>()},
        .description = "a lap identity, or a lap of a loaded source"};
    return spec;
}

const RecordSpec<Query>& Query::spec() {
    static const auto spec = declare_record<Query>(
        {.name = "Query", .identity = "kelvanor_desk::root::detector_queries::Query"},
        {field<&Query::page, kinds::UuidText>(
             "page", {.description = "the page whose configured detector is evaluated"}),
         field<&Query::detector, kinds::UuidText>(
             "detector", {.description = "the detector, as configured on that page"}),
         field<&Query::expected_revision, kinds::U64>("expected_revision",
                                                      {.description = revision_text}),
         field<&Query::source, kinds::UuidText>(
             "source", {.description = "the outing on which the detector runs"}),
         field<&Query::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "a telemetry snapshot returned by an earlier page of "
                                         "this query, to keep paging on the same data"}),
         field<&Query::reference, kinds::Optional<UntaggedEnum<Reference>>>(
             "reference",
             {.description = "Eligible lap ID in this outing, or {source, snapshot?, lap} for "
                             "another outing.\nOmission supplies no reference; target and "
                             "reference snapshots stay explicit."}),
         field<&Query::start, kinds::F64>(
             "start", {.description = "Inclusive overlap in seconds since outing start."}),
         field<&Query::end, kinds::F64>("end", {.description = "end of the time range"}),
         field<&Query::offset, kinds::Usize>("offset",
                                             {.description = "the number of events to skip"}),
         field<&Query::limit, kinds::Usize>(
             "limit", {.description = "the most events to return in this page"}),
         field<&Query::filters, widgets::EventFilters>(
             "filters", {.description = "the alternative event filters applied to the results"})});
    return spec;
}

const RecordSpec<Events>& Events::spec() {
    static const auto spec = declare_record<Events>(
        {.name = "Events", .identity = "kelvanor_application::pages::compose::Events"},
        {field<&Events::show_markers, kinds::Bool>(
             "show_markers", {.defaulted = true, .description = "event markers are drawn"}),
         field<&Events::filters, widgets::EventFilters>(
             "filters", {.defaulted = true, .description = "which events are shown"}),
         field<&Events::detectors, kinds::List<Record<DetectorConfiguration>>>(
             "detectors",
             {.defaulted = true, .description = "the detectors of the composed page"})});
    return spec;
}

}  // namespace kelvanor::application::records::root_commands
