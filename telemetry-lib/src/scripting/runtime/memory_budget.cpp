#include "scripting/runtime/memory_budget.hpp"

#include <algorithm>

#include "scripting/runtime/vm_arena_pool.hpp"

namespace kelvanor::telemetry::scripting::runtime {
namespace {

void* budget_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* budget = static_cast<MemoryBudget*>(ud);
    std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        budget->used -= std::min(old, budget->used);
        return budget->inner(budget->inner_ud, ptr, osize, 0);
    }
    if (nsize > old && nsize - old > budget->limit - std::min(budget->used, budget->limit)) {
        budget->refused = true;
        return nullptr;
    }
    void* block = budget->inner(budget->inner_ud, ptr, osize, nsize);
    if (!block) {
        budget->refused = true;
        return nullptr;
    }
    budget->used = budget->used - std::min(old, budget->used) + nsize;
    return block;
}

}  // namespace

lua_State* open_budgeted_state(MemoryBudget& budget) {
    if (auto kept = take_vm_arena()) {
        budget.inner = kept->alloc;
        budget.inner_ud = kept->arena;
        if (lua_State* L = lua_newstate(budget_alloc, &budget))
            return L;
        // Closing a state on the arena is how the VM releases it.
        if (lua_State* release = lua_newstate(kept->alloc, kept->arena))
            lua_close(release);
    }
    budget = MemoryBudget{};
    lua_State* L = luaL_newstate();
    if (!L)
        return nullptr;
    budget.inner = lua_getallocf(L, &budget.inner_ud);
    budget.used = static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
                  static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
    lua_setallocf(L, budget_alloc, &budget);
    return L;
}

void close_budgeted_state(lua_State* L, MemoryBudget& budget) {
    // The VM releases its own allocator's arena only when that allocator is
    // the state's allocator at close; otherwise the arena outlives the
    // state, for the next one.
    if (!reserve_vm_arena_place()) {
        lua_setallocf(L, budget.inner, budget.inner_ud);
        lua_close(L);
        return;
    }
    lua_close(L);
    keep_vm_arena({budget.inner, budget.inner_ud});
}

}  // namespace kelvanor::telemetry::scripting::runtime
