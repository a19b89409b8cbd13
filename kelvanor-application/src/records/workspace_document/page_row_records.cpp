/*
 * Describes the saved rows of a page: how their JSON keys map to members, what may be left out and
 * what schema results. Each `spec()` builds its table once, on first call, and hands out a
 * reference to that static. The tables nest: a page column lists `ColumnRow` values, each of which
 * is a plot or a row of widgets, and a widget row lists tagged widgets. `ColumnRow` is read by
 * hand because it accepts a widget row with or without its tag.
 */
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::application::records::workspace_document {

using application::field;

namespace {

// Shared by both row kinds, so a plot or widget row saved without an `id` still reads.
constexpr FieldOptions new_identity = {.defaulted = true,
                                       .description = "the row's identity; absent: a new one"};

}  // namespace

const RecordSpec<PersistedTelemetryPlot>& PersistedTelemetryPlot::spec() {
    using P = PersistedTelemetryPlot;
    // `laps` and `color_by` pair `.defaulted` with `Omit::when_default`: a default value is left
    // out on writing, and the missing key reads back as that default. Removing `.defaulted` alone
    // would make such rows unreadable.
    static const auto spec = declare_record<P>(
        {.name = "PersistedTelemetryPlot",
         .identity = "kelvanor_desk::page::PersistedTelemetryPlot",
         .unknown_keys = UnknownKeys::skip},
        {field<&P::id, kinds::UuidText>("id", new_identity),
         field<&P::height, kinds::F32>("height", {.description = "the height of the row"}),
         field<&P::axes, kinds::List<Record<plot::PersistedTelemetryPlotAxis>>>(
             "axes", {.description = "the plot's axes, in order"}),
         field<&P::laps, UnitEnum<DrawnLaps>>("laps",
                                              {.defaulted = true, .omit = Omit::when_default}),
         field<&P::color_by, UnitEnum<ColorBy>>("color_by",
                                                {.defaulted = true, .omit = Omit::when_default})});
    return spec;
}

const AdjacentEnumSpec<PersistedTelemetryWidget::Alternatives>& PersistedTelemetryWidget::spec() {
    using A = Alternatives;
    // The number in each entry is a position in `Alternatives`, so `{"type": "value", "widget":
    // {...}}` fills alternative 1. Inserting or reordering an alternative means renumbering here,
    // while the quoted tags must stay as they are for saved pages to read.
    static const auto spec = declare_adjacent_enum<A>(
        {.name = "PersistedTelemetryWidget",
         .identity = "kelvanor_desk::page::PersistedTelemetryWidget",
         .tag = "type",
         .content = "widget",
         .variants = {adjacent_newtype<A, 0, Record<PersistedEventsWidget>>("events"),
                      adjacent_newtype<A, 1, Record<PersistedValueWidget>>("value"),
                      adjacent_newtype<A, 2, Record<PersistedTableWidget>>("table"),
                      adjacent_newtype<A, 3, Record<PersistedHistogramWidget>>("histogram"),
                      adjacent_newtype<A, 4, Record<SavedScatterWidget>>("scatter"),
                      adjacent_newtype<A, 5, Record<PersistedTrackMapWidget>>("track_map"),
                      adjacent_newtype<A, 6, Record<PersistedStintWidget>>("stint")}});
    return spec;
}

const RecordSpec<PersistedTelemetryWidgetRow>& PersistedTelemetryWidgetRow::spec() {
    using R = PersistedTelemetryWidgetRow;
    // The height is a `ShortestF32` where the plot row has a plain `F32`, so the two rows cannot
    // share one field declaration.
    static const auto spec =
        declare_record<R>({.name = "PersistedTelemetryWidgetRow",
                           .identity = "kelvanor_desk::page::PersistedTelemetryWidgetRow",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::id, kinds::UuidText>("id", new_identity),
                           field<&R::height, kinds::ShortestF32>("height"),
                           field<&R::widgets, kinds::List<AdjacentEnum<PersistedTelemetryWidget>>>(
                               "widgets", {.description = "the widgets, left to right"})});
    return spec;
}

const AdjacentEnumSpec<PersistedTelemetryRow::Alternatives>& PersistedTelemetryRow::spec() {
    using A = Alternatives;
    // The payload key is `row` here but `widget` for widgets, so a widget row nests as `{"type":
    // "widgets", "row": {"widgets": [{"type": "events", "widget": {...}}]}}`.
    static const auto spec = declare_adjacent_enum<A>(
        {.name = "PersistedTelemetryRow",
         .identity = "kelvanor_desk::page::PersistedTelemetryRow",
         .tag = "type",
         .content = "row",
         .variants = {adjacent_newtype<A, 0, Record<PersistedTelemetryPlot>>("plot"),
                      adjacent_newtype<A, 1, Record<PersistedTelemetryWidgetRow>>("widgets")}});
    return spec;
}

// Tries the tagged form, then the bare widget row. The caller's context is ignored and both
// attempts read as buffered, because the same value may have to be read twice.
ReadResult ColumnRow::read(Json& value, Value& out, const ReadContext&) {
    const ReadContext buffered{.buffered = true};
    // A bare `{"height": 40, "widgets": []}` has no `type`, so it fails here and is taken by the
    // second attempt. The error of this attempt is dropped.
    if (AdjacentEnum<PersistedTelemetryRow>::read(value, out, buffered)) {
        return {};
    }
    // The tagged form takes nothing but what its `row` member holds, which a bare widget row
    // does not read, so the bare row still finds its own members whole.
    PersistedTelemetryWidgetRow row;
    // The object check keeps arrays and other JSON types away from the record reader.
    if (value.is_object() && Record<PersistedTelemetryWidgetRow>::read(value, row, buffered)) {
        // A bare row lands in the same value as a tagged one, so later code cannot tell which form
        // was read.
        out = {std::move(row)};
        return {};
    }
    // Neither attempt's own error is passed on, since it is unknown which form was meant; the text
    // speaks for the union as a whole.
    return std::unexpected(untagged_failure_text("Saved"));
}

SchemaType ColumnRow::schema_type() {
    return {
        "ColumnRow", "kelvanor_desk::page::ColumnRow", false, [](SchemaGenerator& generator) {
            Json schema = Json::object();
            // `anyOf` rather than `oneOf`, because both forms skip unknown keys and one object can
            // satisfy both. `read` settles such a case in favour of the tagged form, listed first
            // here too.
            schema["anyOf"] = Json::array(
                {generator.request_subschema(AdjacentEnum<PersistedTelemetryRow>::schema_type()),
                 generator.request_subschema(Record<PersistedTelemetryWidgetRow>::schema_type())});
            return schema;
        }};
}

const RecordSpec<PersistedPageColumn>& PersistedPageColumn::spec() {
    // Both fields are defaulted, so `{}` reads as a column, but neither has an omit rule that
    // would drop it on writing.
    static const auto spec = declare_record<PersistedPageColumn>(
        {.name = "PersistedPageColumn",
         .identity = "kelvanor_desk::page::PersistedPageColumn",
         .unknown_keys = UnknownKeys::skip},
        {field<&PersistedPageColumn::video_height, kinds::F32>(
             "video_height", {.defaulted = true, .description = "the height of the video area"}),
         field<&PersistedPageColumn::rows, kinds::List<ColumnRow>>(
             "rows", {.defaulted = true, .description = "the column's rows, top to bottom"})});
    return spec;
}

const RecordSpec<PageEventConfig>& PageEventConfig::spec() {
    // None of these keys is marked defaulted. A field added later needs `.defaulted`, as in the
    // page column, if pages saved without it are to keep reading.
    static const auto spec = declare_record<PageEventConfig>(
        {.name = "PageEventConfig",
         .identity = "kelvanor_desk::page::PageEventConfig",
         .unknown_keys = UnknownKeys::skip},
        {field<&PageEventConfig::detectors, kinds::List<Record<script_settings::SavedDetector>>>(
             "detectors", {.description = "the event detectors run on the page, in order"}),
         field<&PageEventConfig::show_markers, kinds::Bool>(
             "show_markers", {.description = "whether event markers are drawn on the plots"}),
         field<&PageEventConfig::marker_filter, SavedEventFilters>(
             "marker_filter", {.description = "which events get markers"})});
    return spec;
}

}  // namespace kelvanor::application::records::workspace_document
