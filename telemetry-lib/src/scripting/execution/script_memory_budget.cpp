/*
 * Counts the bytes scripts hold against one process-wide limit, under a single lock. A reservation
 * takes its bytes up front and its destructor returns them; when they do not fit, the reclaimer is
 * asked to free some and the attempt is repeated.
 */
#include "telemetry-lib/scripting/execution/script_memory_budget.hpp"

#include <mutex>

namespace kelvanor::telemetry::scripting {
namespace {

struct Budget {
    std::mutex lock;
    std::uint64_t limit = kDefaultScriptMemoryBudget;
    std::uint64_t used = 0;
    std::function<bool()> reclaimer;
};

// Never destroyed: detached worker threads may release into it at exit.
Budget& budget() {
    static Budget* instance = new Budget();
    return *instance;
}

bool try_take(std::uint64_t bytes) {
    std::lock_guard guard(budget().lock);
    // Subtracting from the limit keeps a huge request from overflowing the sum: with a limit of
    // 100 and 70 used, 30 fits and 31 is refused.
    if (bytes > budget().limit || budget().used > budget().limit - bytes)
        return false;
    budget().used += bytes;
    return true;
}

void give_back(std::uint64_t bytes) {
    std::lock_guard guard(budget().lock);
    budget().used -= std::min(bytes, budget().used);
}

// Returns a copy so that the reclaimer runs without the lock, which give_back needs when
// reservations are freed.
std::function<bool()> current_reclaimer() {
    std::lock_guard guard(budget().lock);
    return budget().reclaimer;
}

}  // namespace

void set_script_memory_reclaimer(std::function<bool()> reclaimer) {
    std::lock_guard guard(budget().lock);
    budget().reclaimer = std::move(reclaimer);
}

MemoryReservation::~MemoryReservation() {
    if (bytes_)
        give_back(bytes_);
}

std::expected<MemoryReservation, ScriptError> reserve_script_memory(std::uint64_t bytes) {
    while (!try_take(bytes)) {
        auto reclaimer = current_reclaimer();
        if (!reclaimer || !reclaimer())
            return std::unexpected(ScriptError::memory_limit());
    }
    return MemoryReservation(bytes);
}

}  // namespace kelvanor::telemetry::scripting
