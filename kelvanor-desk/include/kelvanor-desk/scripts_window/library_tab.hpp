#pragma once
// The four tabs of the scripts window's library browser, and which library entries each lists.

#include <cstdint>

#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk {

// The tabs, by the value each is published with.
enum class LibraryTab : std::uint8_t {
    MathChannels = 0,
    EventScripts = 1,
    Aggregations = 2,
    Modules = 3
};

// Modules are listed on their own tab whatever kind they hold; every other script on the tab
// of its kind.
bool script_on_tab(const LibraryScript& script, LibraryTab tab);

}  // namespace kelvanor::desk
