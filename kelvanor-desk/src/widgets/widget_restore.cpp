/*
 * Checks the saved JSON of a widget and derives the channels, data mode and lap scope it is shown
 * with. restore_widget reads the record and its scope first, then collects the channels, then
 * checks their number, and returns the first error it meets. The widget_lap_scope functions use
 * the same scope rules without looking at channels; the one that takes a typed widget writes it to
 * JSON first to find its kind.
 */
#include "kelvanor-desk/widgets/widget_restore.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/widgets/stint/stint_settings.hpp"
#include "widgets/scatter/scatter_settings_merge.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace saved_docs = application::records::workspace_document;

// The record is read in full only to learn whether it can be read; its content does not affect the
// scope.
template <class W>
std::expected<WidgetLapScope, ApplicationError> scope_none(const Json& saved) {
    auto read = widget_construction::read_saved_widget<W>(saved);
    if (!read)
        return std::unexpected(read.error());
    return WidgetLapScope::none;
}

// A record that reads well can still be refused here, for its event source.
std::expected<WidgetLapScope, ApplicationError> events_scope(const Json& saved) {
    auto events = widget_construction::read_saved_widget<wr::PersistedEventsWidget>(saved);
    if (!events)
        return std::unexpected(events.error());
    if (auto source = widget_construction::check_event_source(*events); !source)
        return std::unexpected(source.error());
    return WidgetLapScope::none;
}

std::expected<WidgetLapScope, ApplicationError> read_scope(std::string_view kind,
                                                           const Json& saved) {
    if (kind == "table") {
        auto table = widget_construction::read_saved_widget<wr::PersistedTableWidget>(saved);
        if (!table)
            return std::unexpected(table.error());
        // Only the scope "all" maps to all; any other table scope counts as selected.
        return table->scope == wr::TableLapScope::all ? WidgetLapScope::all
                                                      : WidgetLapScope::selected;
    }
    // A saved scatter or stint is checked as its construction checks it, before its channels.
    if (kind == "stint") {
        auto stint = widget_construction::read_saved_widget<wr::PersistedStintWidget>(saved);
        if (!stint)
            return std::unexpected(stint.error());
        // The saved form is turned into settings first, so restoring applies the same validation
        // as a settings change in with_stint_settings.
        if (auto valid = validate_stint_settings(stint_settings_of(*stint)); !valid)
            return std::unexpected(valid.error());
        return WidgetLapScope::all;
    }
    if (kind == "scatter") {
        auto scatter = widget_construction::read_saved_widget<wr::SavedScatterWidget>(saved);
        if (!scatter)
            return std::unexpected(scatter.error());
        if (auto valid = widget_construction::check_scatter(scatter_settings_of(*scatter)); !valid)
            return std::unexpected(valid.error());
        return WidgetLapScope::none;
    }
    if (kind == "value")
        return scope_none<wr::PersistedValueWidget>(saved);
    if (kind == "histogram")
        return scope_none<wr::PersistedHistogramWidget>(saved);
    if (kind == "track_map")
        return scope_none<wr::PersistedTrackMapWidget>(saved);
    // Of the kinds in build_widget_kinds only events is left at this point. Any other unmatched
    // name is read as events too, so a new kind needs its own branch above.
    return events_scope(saved);
}

// A kind with one channel always shows one (a track map without a channel draws a placeholder
// trace); the others show the slots their saved form fills.
bool counts_empty_slot(const WidgetKindDescriptor& kind) {
    // Kinds are recognised by sharing the locate function of single_channel_slots, as value,
    // histogram and track_map do. A kind given another locate function loses its empty slot here,
    // even if it has just one.
    return kind.slots.locate == single_channel_slots().locate;
}

std::expected<std::vector<Json>, ApplicationError> shown_channels(const WidgetKindDescriptor& kind,
                                                                  const Json& saved) {
    std::vector<Json> channels;
    // There is no slot count: locate ends the loop by giving no location, so it must run out at
    // some slot. A kind without a locate function ends at slot 0 with no channels.
    for (std::uint64_t slot = 0;; ++slot) {
        const auto location = kind.slots.locate ? kind.slots.locate(saved, slot) : std::nullopt;
        if (!location)
            return channels;
        // A missing slot and a slot holding null are both empty. When empty slots are skipped,
        // positions close up: with slots 0 and 2 filled and slot 1 null, the second channel
        // returned is slot 2.
        const bool filled = saved.contains(*location) && !saved.at(*location).is_null();
        if (!filled && !counts_empty_slot(kind))
            continue;
        auto channel = read_slot_channel(kind.slots, saved, slot);
        if (!channel)
            return std::unexpected(channel.error());
        channels.push_back(std::move(*channel));
    }
}

// at() throws for a missing key, so the key must be one that describe writes.
std::size_t bound(const WidgetKindDescriptor& kind, const char* key) {
    return kind.catalog_entry.at(key).get<std::size_t>();
}

}  // namespace

// Reading the scope first also proves that the record can be read, before any slot is opened. The
// count is taken over shown channels, not filled ones: a track map with an empty slot counts as 1,
// which fits its range of 0 to 1.
std::expected<RestoredWidget, ApplicationError> restore_widget(const WidgetKindDescriptor& kind,
                                                               const Json& saved) {
    auto scope = read_scope(kind.kind, saved);
    if (!scope)
        return std::unexpected(scope.error());
    auto channels = shown_channels(kind, saved);
    if (!channels)
        return std::unexpected(channels.error());
    if (auto count = widget_construction::check_channel_count(kind.kind, channels->size(),
                                                              bound(kind, "minimum_channels"),
                                                              bound(kind, "maximum_channels"));
        !count)
        return std::unexpected(count.error());
    return RestoredWidget{
        .channels = std::move(*channels), .data_mode = kind.data_mode, .lap_scope = *scope};
}

std::expected<WidgetLapScope, ApplicationError> widget_lap_scope(const WidgetKindDescriptor& kind,
                                                                 const Json& saved) {
    return read_scope(kind.kind, saved);
}

WidgetLapScope widget_lap_scope(
    const application::records::workspace_document::PersistedTelemetryWidget& widget) {
    using Record = application::AdjacentEnum<
        application::records::workspace_document::PersistedTelemetryWidget>;
    // The written form has the kind's tag under "type" and the record under "widget", which lets
    // this overload share the rules of the JSON one.
    const Json entry = application::write_value<Record>(widget);
    const WidgetKindDescriptor* kind =
        find_widget_kind(widget_kinds(), entry.value("type", std::string()));
    if (kind == nullptr)
        return WidgetLapScope::none;
    // This overload has no way to report an error, so a widget that fails its checks gets the same
    // scope as an unknown kind.
    return widget_lap_scope(*kind, entry["widget"]).value_or(WidgetLapScope::none);
}

}  // namespace kelvanor::desk
