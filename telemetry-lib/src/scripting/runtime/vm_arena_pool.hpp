#pragma once

#include <optional>

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::runtime {

// An arena of the VM's own allocator, with the function that allocates from it.
struct VmArena {
    lua_Alloc alloc = nullptr;
    void* arena = nullptr;
};

// Arenas of closed states, kept for the next states: an arena keeps the
// memory it has touched, so a new state on any thread allocates without
// asking the kernel for fresh pages, which threads running scripts at once
// would otherwise queue for. A few are kept; the VM releases the others.
std::optional<VmArena> take_vm_arena();

// Holds a place in the pool for the arena of a state about to close; false
// when the pool is full, and the state's close must then release its arena.
bool reserve_vm_arena_place();
// Puts the arena of a closed state into the place reserved for it.
void keep_vm_arena(VmArena arena);

}  // namespace kelvanor::telemetry::scripting::runtime
