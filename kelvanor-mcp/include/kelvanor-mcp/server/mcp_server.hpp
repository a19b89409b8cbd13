#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-mcp/server/tool_list_cache.hpp"
#include "kelvanor-mcp/transport/cancel_signal.hpp"

namespace kelvanor::mcp {

inline constexpr std::ptrdiff_t tool_call_permits = 8;

class BlockingPool;

// One permit, granted in arrival order; a waiter whose signal fires leaves the line.
class StartPermit {
  public:
    // False when the signal fired first. Waits on the caller's strand.
    application::Task<bool> acquire(std::shared_ptr<CancelSignal> cancel);
    void release();

  private:
    void advance_locked();

    std::mutex mutex_;
    application::Notifier changed_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    std::set<std::uint64_t> skipped_;  // tickets whose waiters left the line
    bool held_ = false;
};

// The timing of a start of the desktop program.
struct LaunchTiming {
    int attempts_after_start = 40;
    std::chrono::milliseconds wait_before_attempt{250};
    std::chrono::seconds cool_down{5};
};

// The state every request of the process shares, built once from the command line.
struct McpServer {
    std::filesystem::path application;  // started when it is not running
    std::string endpoint;               // the installation's IPC endpoint
    application::Uuid client;           // the identity of every IPC request of this process
    bool auto_start = true;
    LaunchTiming timing;
    // Where connection attempts and starts of the program run: the runtime's pool.
    BlockingPool* blocking = nullptr;

    std::counting_semaphore<tool_call_permits> call_permits{tool_call_permits};
    StartPermit start_permit;
    // Written and read only while the start permit is held; never cleared.
    std::optional<std::chrono::steady_clock::time_point> last_failed_start;
    ToolListCache tool_list_cache;
};

}  // namespace kelvanor::mcp
