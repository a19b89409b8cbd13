#pragma once
// Where the Downloaded Content tab's user and team filters start. Once a team's resources load
// for the signed-in person, they name that person and team (and the tab goes back to its first
// page). While the cloud cannot be used and nobody is signed in, the tab starts with the copies
// of the user and team signed in last: the newest cached scope presets its user and team
// filters. Without an account's team, or without a cached scope, nothing changes.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {

void preset_download_filters_to_account(OrsoltCloud& cloud);
void restore_offline_download_filters(OrsoltCloud& cloud, const kui::App& app);

}  // namespace kelvanor::desk
