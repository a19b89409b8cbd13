#include "scripting/runtime/vm_arena_pool.hpp"

#include <mutex>
#include <vector>

namespace kelvanor::telemetry::scripting::runtime {
namespace {

// About the number of scripts that run at once.
constexpr std::size_t kKeptArenas = 8;

struct Pool {
    std::mutex lock;
    std::vector<VmArena> arenas;
    std::size_t reserved = 0;
};

// Never destroyed: detached worker threads close their script states, and so hand arenas back,
// while the process runs its exit handlers.
Pool& pool() {
    static Pool* instance = new Pool;
    return *instance;
}

}  // namespace

std::optional<VmArena> take_vm_arena() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    if (p.arenas.empty())
        return std::nullopt;
    VmArena arena = p.arenas.back();
    p.arenas.pop_back();
    return arena;
}

bool reserve_vm_arena_place() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    if (p.arenas.size() + p.reserved >= kKeptArenas)
        return false;
    ++p.reserved;
    return true;
}

void keep_vm_arena(VmArena arena) {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    --p.reserved;
    p.arenas.push_back(arena);
}

}  // namespace kelvanor::telemetry::scripting::runtime
