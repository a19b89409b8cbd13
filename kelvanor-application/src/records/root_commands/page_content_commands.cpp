/*
 * Declares the JSON shape of commands and queries on a page's detectors, markers, rows and
 * widgets, along with the page configuration pieces they use. Each spec ties JSON field names to
 * members and gives each field a kind, which says how its value is read and whether it is
 * optional. The specs are function-local statics, built on first use and returned by reference,
 * and they refer to one another through kinds such as Record and UntaggedEnum. Carrying out the
 * commands is not done here.
 */
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"

namespace kelvanor::application::records::root_commands {

using application::field;

namespace {

// A view of a string literal, so it outlives the static spec that uses it.
constexpr std::string_view revision_text =
    "the workspace revision the command was prepared against";

}  // namespace

// The published name and identity are strings independent of the C++ type name, so renaming
// AddDetector leaves them unchanged. The enabled flag may be left out because it is defaulted, and
// index because it is optional.
const RecordSpec<AddDetector>& AddDetector::spec() {
    static const auto spec = declare_record<AddDetector>(
        {.name = "Add", .identity = "kelvanor_application::page_events::Add"},
        {field<&AddDetector::expected_revision, kinds::U64>("expected_revision"),
         field<&AddDetector::page, kinds::UuidText>("page"),
         field<&AddDetector::script, Record<EventScript>>("script"),
         field<&AddDetector::enabled, kinds::Bool>("enabled", {.defaulted = true}),
         field<&AddDetector::index, kinds::Optional<kinds::Usize>>("index")});
    return spec;
}

// Both enabled and script are optional, so a command can carry one change without repeating the
// other. The page and target are required, and together they name the detector.
const RecordSpec<ConfigureDetector>& ConfigureDetector::spec() {
    static const auto spec = declare_record<ConfigureDetector>(
        {.name = "Configure", .identity = "kelvanor_application::page_events::Configure"},
        {field<&ConfigureDetector::expected_revision, kinds::U64>("expected_revision"),
         field<&ConfigureDetector::page, kinds::UuidText>("page"),
         field<&ConfigureDetector::target, kinds::UuidText>("target"),
         field<&ConfigureDetector::enabled, kinds::Optional<kinds::Bool>>("enabled"),
         field<&ConfigureDetector::script, kinds::Optional<Record<EventScript>>>("script")});
    return spec;
}

// Making filters optional keeps an omitted list apart from an empty one: an empty list is a real
// value that shows all events.
const RecordSpec<Markers>& Markers::spec() {
    static const auto spec = declare_record<Markers>(
        {.name = "Markers", .identity = "kelvanor_application::page_events::Markers"},
        {field<&Markers::expected_revision, kinds::U64>("expected_revision"),
         field<&Markers::page, kinds::UuidText>("page"),
         field<&Markers::show_markers, kinds::Optional<kinds::Bool>>("show_markers"),
         field<&Markers::filters, kinds::Optional<widgets::EventFilters>>(
             "filters",
             {.description = "Alternative event filters; an empty list shows all events."})});
    return spec;
}

// The new order is sent as a list of detector identities, not as a move between two indices, so
// position in the list is the only placement the command carries.
const RecordSpec<ReorderDetectors>& ReorderDetectors::spec() {
    static const auto spec = declare_record<ReorderDetectors>(
        {.name = "Reorder", .identity = "kelvanor_application::page_events::Reorder"},
        {field<&ReorderDetectors::expected_revision, kinds::U64>("expected_revision"),
         field<&ReorderDetectors::page, kinds::UuidText>("page"),
         field<&ReorderDetectors::order, kinds::List<kinds::UuidText>>("order")});
    return spec;
}

// The index counts rows of the destination page as they are before the insertion. With rows A and
// B there, 1 places the moved row between them and 2 places it last.
const RecordSpec<MoveRow>& MoveRow::spec() {
    static const auto spec = declare_record<MoveRow>(
        {.name = "MoveRow", .identity = "kelvanor_application::transfers::MoveRow"},
        {field<&MoveRow::expected_revision, kinds::U64>("expected_revision"),
         field<&MoveRow::target, kinds::UuidText>(
             "target", {.description = "Plot or widget-row identity from layout.inspect."}),
         field<&MoveRow::page, kinds::UuidText>(
             "page",
             {.description = "Destination page. Use layout.reorder_rows for the same page."}),
         field<&MoveRow::index, kinds::Usize>(
             "index", {.description = "Position in the destination page, before insertion."})});
    return spec;
}

// The meaning of index depends on row. With a row given, it is a place among that row's widgets;
// without one, it is the place of the new row, counted after an emptied source row is gone. If a
// widget is alone in the first of rows A, B and C and moves within that page, A disappears and
// index 1 lands between B and C.
const RecordSpec<MoveWidget>& MoveWidget::spec() {
    static const auto spec = declare_record<MoveWidget>(
        {.name = "MoveWidget", .identity = "kelvanor_application::transfers::MoveWidget"},
        {field<&MoveWidget::expected_revision, kinds::U64>("expected_revision"),
         field<&MoveWidget::target, kinds::UuidText>("target"),
         field<&MoveWidget::page, kinds::UuidText>("page"),
         field<&MoveWidget::row, kinds::Optional<kinds::UuidText>>(
             "row", {.description = "Existing destination widget row; omit to create a row on the "
                                    "destination page."}),
         field<&MoveWidget::index, kinds::Optional<kinds::Usize>>(
             "index", {.description = "Widget index in an existing row, or new row index after "
                                      "removing an empty source row."})});
    return spec;
}

// The parameter is unnamed because only its type matters: it selects the overload for Detail, and
// the value passed is never read.
const UnitEnumSpec& unit_enum_spec(Detail) {
    static const UnitEnumSpec spec{.name = "Detail",
                                   .identity = "kelvanor_application::pages::Detail",
                                   .names = {"full", "summary"}};
    return spec;
}

// Unlike in the commands that change a page, expected_revision is optional here, so a page can be
// read before its revision is known. The detail description tells callers that a summary cannot be
// loaded back, so a change to what a summary contains must keep that text true.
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

// The JSON carries no tag naming the alternative, so the form of the value has to tell them apart:
// a lap identity is a UUID string, while a lap of a loaded source is an object. The numbers 0 and
// 1 are positions in Alternatives, so reordering that type means changing them here too.
const UntaggedEnumSpec<Reference::Alternatives>& Reference::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "Reference",
        .identity = "kelvanor_application::page_events::Reference",
        .variants = {untagged_value<Alternatives, 0, kinds::UuidText>(),
                     untagged_struct<Alternatives, 1>()},
        .description = "a lap identity, or a lap of a loaded source"};
    return spec;
}

// Results are paged by offset and limit: offset 20 with limit 10 skips twenty events and returns
// at most ten, and the next request uses offset 30. Passing back the snapshot from an earlier page
// keeps those offsets counting over the same data. The identity starts with kelvanor_desk, unlike
// the others declared here.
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

// Every field is defaulted, so a composed page may leave out any of them. The filters use the same
// kind as in Markers but are not optional, since this record describes a page's state and not a
// change to it.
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
