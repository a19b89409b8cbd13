#pragma once

// Script states whose allocations are counted against a limit.

#include <cstddef>
#include <limits>

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::runtime {

// Counts the bytes a state holds and refuses what would pass its limit; the
// VM's own allocator does the work.
struct MemoryBudget {
    std::size_t used = 0;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    bool refused = false;
    lua_Alloc inner = nullptr;
    void* inner_ud = nullptr;
};

// A new state allocating through `budget`, on an arena a closed state left
// when there is one; nullptr without memory. `budget` must outlive it.
lua_State* open_budgeted_state(MemoryBudget& budget);

// Closes such a state, leaving its arena to the next state while a few are
// kept, releasing it otherwise.
void close_budgeted_state(lua_State* L, MemoryBudget& budget);

}  // namespace kelvanor::telemetry::scripting::runtime
