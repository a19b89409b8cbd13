/*
 * Turns a zero-based channel slot of a saved widget into the place in its JSON where that channel
 * is kept, and reads or writes the channel there. Each widget kind supplies a locate function,
 * bundled with a sync value and, for scatter and stints, a settings check. Reading and writing
 * both go through locate, so they agree on what a slot number means. Neither runs the settings
 * check; a caller asks for that separately with check_slot_widget_settings.
 */
#include "kelvanor-desk/widgets/widget_channel_slots.hpp"

#include <string>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/widgets/stint/stint_settings.hpp"
#include "widgets/scatter/scatter_settings_merge.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {
namespace {

using SavedChannel = application::records::plot::PersistedTelemetryPlotChannel;

// A slot's new trace takes the first one-time synchronisation with the presentation context.
constexpr std::uint8_t first_settings_sync = 1;

ApplicationError no_such_slot() {
    return ApplicationError::invalid_arguments(
        "This widget has no channel at that slot. Slots are zero-based; scatter uses x then its Y "
        "axes, tables use column order and stints their axes in order.");
}

// Gives 0 for a non-object, a missing key or a value that is not an array, so the locators can
// compare and loop without testing the shape first.
std::size_t count_of(const Json& widget, const char* key) {
    const auto found = widget.is_object() ? widget.find(key) : widget.end();
    return found != widget.end() && found->is_array() ? found->size() : 0;
}

Json::json_pointer pointer(const std::string& path) {
    return Json::json_pointer(path);
}

std::optional<Json::json_pointer> single_channel(const Json&, std::uint64_t slot) {
    if (slot != 0)
        return std::nullopt;
    return pointer("/channel");
}

std::optional<Json::json_pointer> scatter_channel(const Json& widget, std::uint64_t slot) {
    if (slot == 0)
        return pointer("/x_channel");
    // A scatter saved before it had Y axes keeps its one Y channel on its own.
    if (count_of(widget, "y_axes") == 0 && widget.is_object() && widget.contains("y_channel"))
        return slot == 1 ? std::optional(pointer("/y_channel")) : std::nullopt;
    // Equality is allowed because slot 0 belongs to x: with two Y axes, slot 2 is valid and gives
    // /y_axes/1/channel, while slot 3 is refused.
    if (slot > count_of(widget, "y_axes"))
        return std::nullopt;
    return pointer("/y_axes/" + std::to_string(slot - 1) + "/channel");
}

std::optional<Json::json_pointer> table_channel(const Json& widget, std::uint64_t slot) {
    if (slot >= count_of(widget, "metrics"))
        return std::nullopt;
    return pointer("/metrics/" + std::to_string(slot) + "/channel");
}

// Numbers the channels straight across the axes. With axes of 2 and 3 channels, slot 3 passes the
// first axis, first becomes 2, and the result is /axes/1/channels/1/channel.
std::optional<Json::json_pointer> stint_channel(const Json& widget, std::uint64_t slot) {
    const std::size_t axes = count_of(widget, "axes");
    std::uint64_t first = 0;
    for (std::size_t axis = 0; axis < axes; ++axis) {
        // The loop body runs only if count_of found an array under "axes", which these const
        // lookups need because they neither check nor create elements.
        const std::size_t channels = count_of(widget["axes"][axis], "channels");
        if (slot < first + channels)
            return pointer("/axes/" + std::to_string(axis) + "/channels/" +
                           std::to_string(slot - first) + "/channel");
        first += channels;
    }
    return std::nullopt;
}

std::optional<Json::json_pointer> no_channel(const Json&, std::uint64_t) {
    return std::nullopt;
}

std::expected<void, ApplicationError> scatter_settings_check(const Json& widget) {
    auto read = application::read_value<
        application::Record<application::records::widgets::SavedScatterWidget>>(Json(widget));
    if (!read)
        return std::unexpected(ApplicationError::invalid_arguments(read.error()));
    return widget_construction::check_scatter(scatter_settings_of(*read));
}

std::expected<void, ApplicationError> stint_settings_check(const Json& widget) {
    auto read = application::read_value<application::Record<PersistedStintWidget>>(Json(widget));
    if (!read)
        return std::unexpected(ApplicationError::invalid_arguments(read.error()));
    return validate_stint_settings(stint_settings_of(*read));
}

}  // namespace

WidgetChannelSlots single_channel_slots() {
    return {.locate = single_channel, .settings_sync = first_settings_sync};
}
WidgetChannelSlots scatter_channel_slots() {
    return {.locate = scatter_channel,
            .settings_sync = first_settings_sync,
            .check_settings = scatter_settings_check};
}
WidgetChannelSlots table_channel_slots() {
    return {.locate = table_channel, .settings_sync = first_settings_sync};
}
WidgetChannelSlots stint_channel_slots() {
    return {.locate = stint_channel,
            .settings_sync = first_settings_sync,
            .check_settings = stint_settings_check};
}
// Its locate refuses every slot, so a read or write through it ends in the no_such_slot error.
WidgetChannelSlots no_channel_slots() {
    return {.locate = no_channel, .settings_sync = 0};
}

// A kind without a check of its own passes.
std::expected<void, ApplicationError> check_slot_widget_settings(const WidgetChannelSlots& slots,
                                                                 const Json& widget) {
    return slots.check_settings ? slots.check_settings(widget)
                                : std::expected<void, ApplicationError>{};
}

std::expected<Json, ApplicationError> read_slot_channel(const WidgetChannelSlots& slots,
                                                        const Json& widget, std::uint64_t slot) {
    const auto location = slots.locate ? slots.locate(widget, slot) : std::nullopt;
    if (!location || !widget.is_object())
        return std::unexpected(no_such_slot());
    // A missing or null channel is not an error: it reads as a default record, so the caller gets
    // the full set of members.
    Json stored = widget.contains(*location) ? widget.at(*location) : Json();
    if (stored.is_null())
        return application::write_value<application::Record<SavedChannel>>(SavedChannel{});
    // Decoding and writing again rejects a malformed channel and returns the record's own written
    // form instead of the stored text.
    auto channel = application::read_value<application::Record<SavedChannel>>(std::move(stored));
    if (!channel)
        return std::unexpected(ApplicationError::invalid_arguments(channel.error()));
    return application::write_value<application::Record<SavedChannel>>(*channel);
}

// Works on its own copy of the widget, so a refused slot leaves the caller's JSON as it was. The
// channel is stored as given, without being decoded here.
std::expected<Json, ApplicationError> write_slot_channel(const WidgetChannelSlots& slots,
                                                         Json widget, std::uint64_t slot,
                                                         const Json& channel) {
    const auto location = slots.locate ? slots.locate(widget, slot) : std::nullopt;
    if (!location || !widget.is_object())
        return std::unexpected(no_such_slot());
    // Assigning through the pointer creates a missing "channel" member, so a widget saved without
    // one gains it.
    widget[*location] = channel;
    return widget;
}

}  // namespace kelvanor::desk
