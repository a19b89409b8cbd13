#include "kelvanor-desk/orsolt_cloud/managed_downloads_housekeeping.hpp"

#include <memory>

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {
namespace {

// Held app-wide so the turns stop when the program's state goes, not on a detached timer.
struct ManagedDownloadsHousekeeping {
    std::shared_ptr<kui::Task<void>> turns;
};

}  // namespace

void housekeep_managed_downloads(ManagedDownloads& store, kui::Context<ManagedDownloads>& cx,
                                 std::chrono::system_clock::time_point now) {
    if (!store.drop_ended_events(now))
        return;
    cx.emit(SavedValueChanged{});
    cx.notify();
}

kui::Task<void> managed_downloads_housekeeping_turns(kui::WeakEntity<ManagedDownloads> store,
                                                     kui::App& app) {
    for (;;) {
        co_await app.foreground().timer(managed_downloads_housekeeping_interval);
        const auto ran =
            app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>& cx) {
                housekeep_managed_downloads(s, cx, std::chrono::system_clock::now());
            });
        if (!ran)
            co_return;  // the store is gone
    }
}

// What the executor starts: a named type rather than a lambda, so that it links like the
// function that starts it.
struct ManagedDownloadsHousekeepingStart {
    kui::WeakEntity<ManagedDownloads> store;
    kui::App* app;
    kui::Task<void> operator()() const { return managed_downloads_housekeeping_turns(store, *app); }
};

void start_managed_downloads_housekeeping(kui::App& app,
                                          const kui::Entity<ManagedDownloads>& store) {
    auto turns = std::make_shared<kui::Task<void>>(app.foreground().spawn(
        ManagedDownloadsHousekeepingStart{.store = store.downgrade(), .app = &app}));
    app.set_global(ManagedDownloadsHousekeeping{std::move(turns)});
}

}  // namespace kelvanor::desk
