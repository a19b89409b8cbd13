#pragma once
// The cloud browser's ticker: once a second it gives the cloud state its turn, until the state
// is gone.

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

class OrsoltCloud;

kui::Task<void> live_discovery_ticker(kui::WeakEntity<OrsoltCloud> cloud, kui::App& app);

}  // namespace kelvanor::desk
