#pragma once
// A small value step of the stint widget: whether a stint cell's lap is excluded from its chart.

#include <optional>
#include <span>
#include <vector>

namespace kelvanor::desk {

// A stint lap counts in its chart only when it is a numbered lap that has settled.
inline bool stint_cell_excluded(bool numbered, bool settled) {
    return !(numbered && settled);
}

}  // namespace kelvanor::desk
