/*
 * Keeps callbacks in an app global, created at the first registration, and calls them in the order
 * they were added. One added during a round is first called in the next round.
 */
#include "kelvanor-desk-model/state/track_change_followers.hpp"

namespace kelvanor::desk {

void follow_track_changes(kui::App& app, std::function<void(kui::App&)> follower) {
    if (!app.has_global<TrackChangeFollowers>())
        app.set_global(TrackChangeFollowers{});
    app.global_mut<TrackChangeFollowers>().followers.push_back(std::move(follower));
}

void tell_track_change_followers(kui::App& app) {
    const auto* held = app.try_global<TrackChangeFollowers>();
    if (held == nullptr)
        return;
    // A copy: a follower may add another.
    for (const auto& follow : std::vector(held->followers))
        follow(app);
}

}  // namespace kelvanor::desk
