#pragma once
// The cloud runtimes let go of whose job thread still runs, known to the process so that its
// end can wait for them and cancel their jobs.

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"

#include <memory>

namespace kelvanor::desk {

// The owner lets go: the process knows the runtime until its state has gone.
void runtime_let_go(const std::shared_ptr<CloudJobLoop>& loop);
// Called whenever a runtime's state may have gone: wakes those that wait for the runtimes.
void runtime_ended();

}  // namespace kelvanor::desk
