#pragma once
// What the tests read of a scatter beside what it draws: the trace of its first Y axis.

#include <optional>
#include <vector>

#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"

namespace kelvanor::desk::widgets {

struct ScatterViewProbe {
    // None before it is built, or without a Y axis.
    static const std::optional<traces::ChannelTrace>& y_trace(const ScatterView& view);
    // The traces of the Y axes in order.
    static std::vector<const traces::ChannelTrace*> y_traces(const ScatterView& view);
};

}  // namespace kelvanor::desk::widgets
