#pragma once
// Whoever shows traces learns here that a batch of trace reloads has landed, so that it can
// refresh what it draws from them. The pages install their refresh when the first page is
// built; with no pages nothing listens.

#include <functional>

namespace kui {
class App;
}

namespace kelvanor::desk {

// Sets the one listener (a later call replaces it).
void listen_for_reload_landings(kui::App& app, std::function<void(kui::App&)> listener);
bool reload_landings_heard(const kui::App& app);
// Called once a batch's replacements are committed.
void tell_reload_landed(kui::App& app);

}  // namespace kelvanor::desk
