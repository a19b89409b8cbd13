#pragma once
// While the cloud cannot be used and nobody is signed in, the Downloaded Content tab starts with
// the copies of the user and team signed in last: the newest cached scope presets its user and
// team filters. Without a cached scope nothing changes.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {

void restore_offline_download_filters(OrsoltCloud& cloud, const kui::App& app);

}  // namespace kelvanor::desk
