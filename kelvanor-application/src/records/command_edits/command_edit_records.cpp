/*
 * Declares the record layouts of edits that carry state from before and after a change, together
 * with the smaller records nested in them. A spec ties a C++ member to a key text and a kind, and
 * the kind decides what the key can hold. Version carries page state into the edits, Position a
 * widget's place, Coordinates the cursor and State the lap selection. A spec is a function-local
 * static: it is built once, on the first call, even with several threads, and the returned
 * reference stays valid until the program ends. Encoded data depends on the key texts, not on the
 * member names.
 */
#include "kelvanor-application/records/command_edits/command_edit_records.hpp"

namespace kelvanor::application::records::command_edits {

using application::field;

namespace {

using RangeKind = kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>;
using Versions = kinds::List<Record<Version>>;
using PlotChannel = kinds::Optional<Record<plot::PersistedTelemetryPlotChannel>>;

// Gives the edit records a shared head. They all carry the name "Edit", so the identity is what
// tells one from another and has to differ per record. The argument is a view that does not own
// its text; the callers pass string literals, which last as long as the specs.
RecordHead edit_head(std::string_view identity) {
    return {.name = "Edit", .identity = identity, .unknown_keys = UnknownKeys::skip};
}

}  // namespace

// Both halves are AnyValue, so the spec says nothing about the shape of the model or the view and
// leaves that to the code that uses them. The edits nest this record as `before` and `after`.
const RecordSpec<Version>& Version::spec() {
    static const auto spec = declare_record<Version>(
        {.name = "Version",
         .identity = "kelvanor_desk::page::Version",
         .unknown_keys = UnknownKeys::skip},
        {field<&Version::model, kinds::AnyValue>("model",
                                                 {.description = "the page's model state"}),
         field<&Version::view, kinds::AnyValue>("view", {.description = "the page's view state"})});
    return spec;
}

// Holds the same two halves as Version, but the model state is under the key `page` instead of
// `model`, so the encoded forms of the two are not interchangeable.
const RecordSpec<PreviousPage>& PreviousPage::spec() {
    static const auto spec =
        declare_record<PreviousPage>({.name = "PreviousPage",
                                      .identity = "kelvanor_desk::pages::PreviousPage",
                                      .unknown_keys = UnknownKeys::skip},
                                     {field<&PreviousPage::page, kinds::AnyValue>(
                                          "page", {.description = "the page's model state"}),
                                      field<&PreviousPage::view, kinds::AnyValue>(
                                          "view", {.description = "the page's view state"})});
    return spec;
}

// An index has meaning only within its row, so the three fields have to be read together: index 2
// in one row is another place than index 2 in the next. WidgetTransferEdit holds two of these, for
// its start and its end.
const RecordSpec<Position>& Position::spec() {
    static const auto spec = declare_record<Position>(
        {.name = "Position",
         .identity = "kelvanor_desk::transfers::Position",
         .unknown_keys = UnknownKeys::skip},
        {field<&Position::page, kinds::UuidText>("page", {.description = "the page"}),
         field<&Position::row, kinds::UuidText>("row", {.description = "the widget row"}),
         field<&Position::index, kinds::Usize>("index",
                                               {.description = "the widget's index in the row"})});
    return spec;
}

// The three ranges share one kind, an optional pair of doubles, so having no range is a state of
// its own, distinct from a pair such as 0 and 0. Which bound is the lower one is told by its
// position in the pair.
const RecordSpec<Coordinates>& Coordinates::spec() {
    static const auto spec = declare_record<Coordinates>(
        {.name = "Coordinates",
         .identity = "kelvanor_desk::cursor::Coordinates",
         .unknown_keys = UnknownKeys::skip},
        {field<&Coordinates::axis, UnitEnum<cursor::Axis>>(
             "axis", {.description = "the axis of the lap views"}),
         field<&Coordinates::value, kinds::F64>(
             "value", {.description = "the cursor position on that axis"}),
         field<&Coordinates::visible, RangeKind>(
             "visible", {.description = "the visible range, lower then upper bound"}),
         field<&Coordinates::zoom, RangeKind>("zoom", {.description = "the zoomed range"}),
         field<&Coordinates::comparison, RangeKind>("comparison",
                                                    {.description = "the comparison range"})});
    return spec;
}

// `kind` is marked defaulted, so an entry without that key can still be read. `source` is a
// different case: its value is optional, but it is not marked defaulted. The two offsets are
// signed doubles, so a lap can be shifted either way.
const RecordSpec<Entry>& Entry::spec() {
    static const auto spec = declare_record<Entry>(
        {.name = "Entry",
         .identity = "kelvanor_desk::selection::Entry",
         .unknown_keys = UnknownKeys::skip},
        {field<&Entry::source, kinds::Optional<kinds::UuidText>>(
             "source", {.description = "the loaded source the lap belongs to"}),
         field<&Entry::id, kinds::UuidText>("id", {.description = "the lap"}),
         field<&Entry::kind, UnitEnum<workspace_document::LapKind>>(
             "kind", {.defaulted = true, .description = "what the lap is"}),
         field<&Entry::color_index, kinds::Usize>("color_index",
                                                  {.description = "the lap's colour slot"}),
         field<&Entry::time_offset_seconds, kinds::F64>(
             "time_offset_seconds", {.description = "the lap's time shift, in seconds"}),
         field<&Entry::distance_offset_meters, kinds::F64>(
             "distance_offset_meters", {.description = "the lap's distance shift, in metres"})});
    return spec;
}

// The last three fields name laps by identity rather than by position in `entries`, so they keep
// their meaning if the list changes order. They are optional independently: a selection may have a
// reference lap and no highlighted one.
const RecordSpec<State>& State::spec() {
    static const auto spec =
        declare_record<State>({.name = "State",
                               .identity = "kelvanor_desk::selection::State",
                               .unknown_keys = UnknownKeys::skip},
                              {field<&State::entries, kinds::List<Record<Entry>>>(
                                   "entries", {.description = "the selected laps"}),
                               field<&State::reference, kinds::Optional<kinds::UuidText>>(
                                   "reference", {.description = "the reference lap"}),
                               field<&State::highlighted, kinds::Optional<kinds::UuidText>>(
                                   "highlighted", {.description = "the highlighted lap"}),
                               field<&State::fullscreen, kinds::Optional<kinds::UuidText>>(
                                   "fullscreen", {.description = "the lap shown full screen"})});
    return spec;
}

// Keeps the page order and the active page for both sides of the change, so either side can be put
// back from the record itself. The active page is optional on both sides, which leaves room for
// having none. `replacement` is the one defaulted field here, so a record that lacks it can still
// be read.
const RecordSpec<PageStructureEdit>& PageStructureEdit::spec() {
    using E = PageStructureEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::pages::Edit"),
        {field<&E::page, kinds::AnyValue>("page"), field<&E::view, kinds::AnyValue>("view"),
         field<&E::insert, kinds::Bool>("insert"),
         field<&E::before_order, kinds::List<kinds::UuidText>>("before_order"),
         field<&E::after_order, kinds::List<kinds::UuidText>>("after_order"),
         field<&E::before_active, kinds::Optional<kinds::UuidText>>("before_active"),
         field<&E::after_active, kinds::Optional<kinds::UuidText>>("after_active"),
         field<&E::replacement, kinds::Optional<Record<PreviousPage>>>("replacement",
                                                                       {.defaulted = true})});
    return spec;
}

// `previous` and `next` are optional whole channels, so a record can describe a trace that exists
// on one side of the edit alone. The order lists hold identities for both sides, and `before` and
// `after` carry the page state as well.
const RecordSpec<TraceEdit>& TraceEdit::spec() {
    using E = TraceEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::traces::Edit"),
        {field<&E::axis, kinds::UuidText>("axis"), field<&E::target, kinds::UuidText>("target"),
         field<&E::index, kinds::Usize>("index"), field<&E::reorder, kinds::Bool>("reorder"),
         field<&E::previous, PlotChannel>("previous"), field<&E::next, PlotChannel>("next"),
         field<&E::order_before, kinds::List<kinds::UuidText>>("order_before"),
         field<&E::order_after, kinds::List<kinds::UuidText>>("order_after"),
         field<&E::before, Record<Version>>("before"), field<&E::after, Record<Version>>("after")});
    return spec;
}

// Follows the field layout of TraceEdit, with `plot` in the place of `axis` and whole axes in the
// place of channels. A change to the fields they share in one is worth weighing for the other.
const RecordSpec<AxisEdit>& AxisEdit::spec() {
    using E = AxisEdit;
    using PlotAxis = kinds::Optional<Record<plot::PersistedTelemetryPlotAxis>>;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::plot_axes::Edit"),
        {field<&E::plot, kinds::UuidText>("plot"), field<&E::target, kinds::UuidText>("target"),
         field<&E::index, kinds::Usize>("index"), field<&E::reorder, kinds::Bool>("reorder"),
         field<&E::previous, PlotAxis>("previous"), field<&E::next, PlotAxis>("next"),
         field<&E::order_before, kinds::List<kinds::UuidText>>("order_before"),
         field<&E::order_after, kinds::List<kinds::UuidText>>("order_after"),
         field<&E::before, Record<Version>>("before"), field<&E::after, Record<Version>>("after")});
    return spec;
}

// Unlike in TraceEdit, the two channels are not optional, so this edit has a channel on both sides
// and cannot express adding or removing one. `kind` is free text: the spec gives no list of
// accepted words.
const RecordSpec<WidgetChannelEdit>& WidgetChannelEdit::spec() {
    using E = WidgetChannelEdit;
    using Trace = Record<plot::PersistedTelemetryPlotChannel>;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::widget_channels::Edit"),
        {field<&E::target, kinds::UuidText>("target"), field<&E::slot, kinds::Usize>("slot"),
         field<&E::kind, kinds::Text>("kind"), field<&E::previous, Trace>("previous"),
         field<&E::next, Trace>("next"), field<&E::before, Record<Version>>("before"),
         field<&E::after, Record<Version>>("after")});
    return spec;
}

// `from` and `to` are bare identities, with their indexes in separate fields. `before` and `after`
// are lists because a transfer can touch more than one page; the spec does not fix their lengths,
// so pairing them up is left to the code that applies the edit.
const RecordSpec<RowTransferEdit>& RowTransferEdit::spec() {
    using E = RowTransferEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::transfers::RowEdit"),
        {field<&E::row, kinds::UuidText>("row"), field<&E::from, kinds::UuidText>("from"),
         field<&E::to, kinds::UuidText>("to"),
         field<&E::source_index, kinds::Usize>("source_index"),
         field<&E::destination_index, kinds::Usize>("destination_index"),
         field<&E::before, Versions>("before"), field<&E::after, Versions>("after")});
    return spec;
}

// Start and end are full Positions here, where RowTransferEdit has identities and two index
// fields, because a widget's place also depends on its row.
const RecordSpec<WidgetTransferEdit>& WidgetTransferEdit::spec() {
    using E = WidgetTransferEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::transfers::WidgetEdit"),
        {field<&E::target, kinds::UuidText>("target"), field<&E::from, Record<Position>>("from"),
         field<&E::to, Record<Position>>("to"), field<&E::before, Versions>("before"),
         field<&E::after, Versions>("after")});
    return spec;
}

// The flag is not defaulted, so a record states it explicitly instead of leaving it to be worked
// out from the two versions.
const RecordSpec<PageEventsEdit>& PageEventsEdit::spec() {
    using E = PageEventsEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::page_events::Edit"),
        {field<&E::before, Record<Version>>("before"), field<&E::after, Record<Version>>("after"),
         field<&E::invalidate_detectors, kinds::Bool>("invalidate_detectors")});
    return spec;
}

// The two versions are the whole content, so what was changed can be found only by comparing them.
const RecordSpec<PageSettingsEdit>& PageSettingsEdit::spec() {
    using E = PageSettingsEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::page_settings::Edit"),
        {field<&E::before, Record<Version>>("before"), field<&E::after, Record<Version>>("after")});
    return spec;
}

// `context` is a single value beside the two Coordinates, so both sides of the edit share the same
// one.
const RecordSpec<CursorAxisEdit>& CursorAxisEdit::spec() {
    using E = CursorAxisEdit;
    static const auto spec = declare_record<E>(edit_head("kelvanor_desk::cursor_axis::Edit"),
                                               {field<&E::before, Record<Coordinates>>("before"),
                                                field<&E::after, Record<Coordinates>>("after"),
                                                field<&E::context, kinds::AnyValue>("context")});
    return spec;
}

// Stores the full selection twice instead of a difference, so putting one side back replaces the
// entries and the reference, highlighted and full-screen laps together.
const RecordSpec<LapSelectionEdit>& LapSelectionEdit::spec() {
    using E = LapSelectionEdit;
    static const auto spec = declare_record<E>(
        edit_head("kelvanor_desk::selection::Edit"),
        {field<&E::before, Record<State>>("before"), field<&E::after, Record<State>>("after")});
    return spec;
}

// Uses units::ScriptSettings directly as the kind, without a Record wrapper, so the layout of the
// settings is defined by that kind and not by a spec in this namespace.
const RecordSpec<ScriptSettingsEdit>& ScriptSettingsEdit::spec() {
    using E = ScriptSettingsEdit;
    static const auto spec = declare_record<E>(edit_head("kelvanor_desk::script_settings::Edit"),
                                               {field<&E::before, units::ScriptSettings>("before"),
                                                field<&E::after, units::ScriptSettings>("after")});
    return spec;
}

}  // namespace kelvanor::application::records::command_edits
