#pragma once
// The channel slots of each widget kind: which saved channel a zero-based slot index names in a
// widget's saved settings. A value, histogram or track map widget has its one channel at slot
// 0; a scatter its X channel at 0 and its Y axes' channels from 1 (or, saved without Y axes,
// its one Y channel at 1); a table its columns in order;
// a stint the channels of its axes, axis by axis; an events widget none. Reading a slot gives
// the saved channel (a channel slot left empty reads as a default channel without a binding);
// writing puts a saved channel there and leaves every other setting as it was.
//
// The kind also says which one-time synchronisation with the presentation context (cursor
// axis, unit system, reference lap) a trace built for one of its slots takes
// (traces/settings_sync.hpp): every kind with channels takes the first, so a slot's new trace
// starts from the context it is committed into; the events widget has no slots and takes none.

#include <cstdint>
#include <expected>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::Json;

// Where slot `slot` lies in the widget's saved settings; none when the widget has no such slot.
using SlotLocator = std::optional<Json::json_pointer> (*)(const Json& widget, std::uint64_t slot);

// The kind's own checks of the settings a saved widget carries.
using SlotSettingsCheck = std::expected<void, ApplicationError> (*)(const Json& widget);

struct WidgetChannelSlots {
    SlotLocator locate = nullptr;
    // 0 none, 1 the first, any other value the second one-time synchronisation.
    std::uint8_t settings_sync = 0;
    // A scatter's and a stint's: a channel change starts from settings that pass them.
    SlotSettingsCheck check_settings = nullptr;
};

WidgetChannelSlots single_channel_slots();
WidgetChannelSlots scatter_channel_slots();
WidgetChannelSlots table_channel_slots();
WidgetChannelSlots stint_channel_slots();
WidgetChannelSlots no_channel_slots();

// Before a slot's channel is changed: the widget's saved settings pass its kind's checks (a
// scatter's form, a stint's settings); the first refusal as it is.
std::expected<void, ApplicationError> check_slot_widget_settings(const WidgetChannelSlots& slots,
                                                                 const Json& widget);

// The saved channel at the slot, in its written form. "This widget has no channel at that slot.
// Slots are zero-based; scatter uses x then its Y axes, tables use column order and stints
// their axes in order." when there is none.
std::expected<Json, ApplicationError> read_slot_channel(const WidgetChannelSlots& slots,
                                                        const Json& widget, std::uint64_t slot);
// The widget's settings with the channel at the slot; the same refusal.
std::expected<Json, ApplicationError> write_slot_channel(const WidgetChannelSlots& slots,
                                                         Json widget, std::uint64_t slot,
                                                         const Json& channel);

}  // namespace kelvanor::desk
