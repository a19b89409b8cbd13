/*
 * Both searches start from a caller's width and only ever widen it, measuring each text through
 * the callback, so with nothing to measure the start width comes back unchanged.
 */
#include "kelvanor-desk/files_panel/configure_channel_widths.hpp"

#include <compare>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk {
namespace {

// The total order also ranks NaN: a positive one counts as wider than any number and stays, where
// a plain < would skip it.
void keep_wider(double& widest, double width) {
    if (std::strong_order(widest, width) < 0)
        widest = width;
}

}  // namespace

double widest_unit_label(double start_width, std::span<const telemetry::CanonicalUnit> kinds,
                         const LabelWidth& measure) {
    double widest = start_width;
    for (const telemetry::CanonicalUnit kind : kinds)
        for (const telemetry::ConcreteUnit unit : telemetry::all_concrete_units())
            if (unit.canonical() == kind)
                keep_wider(widest, measure(unit_select_title(unit)));
    return widest;
}

double widest_mapped_channel_label(double start_width, const ChannelAssignments& assignments,
                                   const LabelWidth& measure) {
    double widest = start_width;
    // An unassigned channel has no label and is skipped; the others are measured as "first /
    // second".
    for (const auto& [key, channel] : assignments)
        if (channel)
            keep_wider(widest, measure(fmt::format("{} / {}", channel->first, channel->second)));
    return widest;
}

}  // namespace kelvanor::desk
