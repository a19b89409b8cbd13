#pragma once
// Where a widget's construction stands, as the tests follow it slice by slice: whether the
// widget is made, how many traces are built, how many laps the last one took, and the slots of
// the traces held.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvanor-desk/page/structural/widget_construction_steps.hpp"

namespace kelvanor::desk::structural {

struct WidgetConstructionProgress {
    bool target_made = false;
    std::size_t traces_built = 0;
    std::size_t laps_loaded = 0;  // into the trace built last
    bool finished = false;        // the finished widget was made (it may have been taken since)
    friend bool operator==(const WidgetConstructionProgress&,
                           const WidgetConstructionProgress&) = default;
};

struct WidgetConstructionProbe {
    static WidgetConstructionProgress progress(const WidgetConstruction& construction);
    // In the order they were built.
    static std::vector<std::uint64_t> built_slots(const WidgetConstruction& construction);
};

}  // namespace kelvanor::desk::structural
