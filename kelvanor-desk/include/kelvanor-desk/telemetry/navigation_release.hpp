#pragma once
// Letting go of what a navigation to the Settings or Scripts page held once it was committed
// or ended: one piece per call, so no single UI update pays for the whole teardown. An entity
// handle of a committed navigation is released only after its entity says its part finished;
// large payloads are not dropped on the update at all but on a task of their own.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// A held entity handle, kept alive by the preparation.
using HeldHandle = std::shared_ptr<const void>;

// A handle to release once its entity reports, inside an update, that its part has finished.
struct PendingHandle {
    HeldHandle handle;
    std::function<bool(kui::App&)> finished;
};

enum class NavigationState { working, committed, released, done };

struct NavigationPreparation {
    NavigationState state = NavigationState::working;
    // After the commit.
    std::optional<PendingHandle> first_pending;
    std::optional<PendingHandle> second_pending;
    HeldHandle third;
    std::shared_ptr<const void> payload;
    HeldHandle payload_companion;
    // Otherwise.
    std::vector<HeldHandle> held;
    HeldHandle extra;
    std::shared_ptr<const void> working_state;
};

// One release: the first or second pending handle once its entity finished (else nothing),
// then the third handle with the payload dropped on a task; before a commit, the held handles
// from the last, then the extra one, then the working state on a task (the state is released).
void release_navigation_preparation_step(NavigationPreparation& preparation, kui::App& app);
// True while a release step has something to let go of: a handle or payload it still holds,
// or the working state (a released or done preparation holds nothing more).
bool navigation_release_pending(const NavigationPreparation& preparation);

}  // namespace kelvanor::desk
