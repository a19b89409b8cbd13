#include "kelvanor-desk-model/scatter/scatter_slot_channel.hpp"

namespace kelvanor::desk {

namespace {

// Two records name one channel when both name a channel and it is the same one.
bool same_channel(const PersistedTelemetryPlotChannel& held,
                  const PersistedTelemetryPlotChannel& given) {
    return held.channel && given.channel && *held.channel == *given.channel;
}

}  // namespace

bool set_scatter_slot_channel(SavedScatterWidget& widget, std::size_t slot,
                              const std::optional<PersistedTelemetryPlotChannel>& record) {
    if (slot > widget.y_axes.size())
        return false;
    if (slot == 0) {
        if (record && widget.x_channel && same_channel(*widget.x_channel, *record))
            return false;
        widget.x_channel = record;
        return true;
    }
    // An axis row always holds a channel record; clearing it leaves one that names none.
    PersistedTelemetryPlotChannel& held = widget.y_axes[slot - 1].channel;
    if (record && same_channel(held, *record))
        return false;
    held = record ? *record : PersistedTelemetryPlotChannel{.id = held.id};
    return true;
}

}  // namespace kelvanor::desk
