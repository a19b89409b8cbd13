/*
 * Turns the state of a widget construction into plain values that tests can compare, without
 * advancing it.
 */
#include "support/widget_construction_probe.hpp"

namespace kelvanor::desk::structural {

WidgetConstructionProgress WidgetConstructionProbe::progress(
    const WidgetConstruction& construction) {
    // The target still counts as made once only the finished widget is held. The lap cursor is
    // reported as 0 until a trace is built.
    return {.target_made = construction.target_.has_value() || construction.finished_.has_value(),
            .traces_built = construction.built_.size(),
            .laps_loaded = construction.built_.empty() ? 0 : construction.lap_cursor_,
            .finished = construction.complete_};
}

std::vector<std::uint64_t> WidgetConstructionProbe::built_slots(
    const WidgetConstruction& construction) {
    std::vector<std::uint64_t> slots;
    slots.reserve(construction.built_.size());
    for (const BuiltChannel& channel : construction.built_)
        slots.push_back(channel.slot);
    return slots;
}

}  // namespace kelvanor::desk::structural
