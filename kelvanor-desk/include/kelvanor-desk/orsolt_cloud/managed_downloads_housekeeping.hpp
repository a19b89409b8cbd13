#pragma once
// The managed downloads' housekeeping: every minute the cached current events that have ended
// meanwhile go, so an offline browser stops offering them even when no scope is cached anew.
// A turn that drops nothing tells nobody.

#include <chrono>

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

inline constexpr auto managed_downloads_housekeeping_interval = std::chrono::minutes(1);

// One turn at the wall-clock time `now`: drops what has ended, then, only when something went,
// asks for the store to be kept and notifies.
void housekeep_managed_downloads(ManagedDownloads& store, kui::Context<ManagedDownloads>& cx,
                                 std::chrono::system_clock::time_point now);

// The turns themselves, once a minute until the store is gone.
kui::Task<void> managed_downloads_housekeeping_turns(kui::WeakEntity<ManagedDownloads> store,
                                                     kui::App& app);
// Starts the periodic turns for the store; they end with the store (and with the program).
void start_managed_downloads_housekeeping(kui::App& app,
                                          const kui::Entity<ManagedDownloads>& store);

}  // namespace kelvanor::desk
