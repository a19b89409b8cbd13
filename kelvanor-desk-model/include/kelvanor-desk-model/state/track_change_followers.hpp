#pragma once
// What else has to follow each change of the current track, right as it is installed: the
// features above this layer that publish what the track decides. UI thread only.

#include <functional>
#include <vector>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct TrackChangeFollowers {
    std::vector<std::function<void(kui::App&)>> followers;
};

// Adds a follower, called after every later change of the current track.
void follow_track_changes(kui::App& app, std::function<void(kui::App&)> follower);
// Calls every follower, in the order they were added.
void tell_track_change_followers(kui::App& app);

}  // namespace kelvanor::desk
