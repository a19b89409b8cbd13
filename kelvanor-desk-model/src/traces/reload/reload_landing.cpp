/*
 * Holds a listener as an app global and calls it when a reload batch has been committed.
 */
#include "kelvanor-desk-model/traces/reload/reload_landing.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

struct ReloadLandingListener {
    std::function<void(kui::App&)> listener;
};

}  // namespace

void listen_for_reload_landings(kui::App& app, std::function<void(kui::App&)> listener) {
    app.set_global(ReloadLandingListener{.listener = std::move(listener)});
}

bool reload_landings_heard(const kui::App& app) {
    return app.has_global<ReloadLandingListener>();
}

// Without a registered listener, or with an empty function in it, this does nothing.
void tell_reload_landed(kui::App& app) {
    if (const auto* landing = app.try_global<ReloadLandingListener>(); landing && landing->listener)
        landing->listener(app);
}

}  // namespace kelvanor::desk
