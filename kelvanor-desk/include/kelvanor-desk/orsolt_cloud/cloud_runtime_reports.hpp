#pragma once
// How the cloud state takes what its runtime reports: the session loop's events (sign-in, the
// collections and events loaded, failures) and the jobs' progress and outcomes.

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"

#include "ui-framework/context.hpp"

namespace kelvanor::desk {

class OrsoltCloud;

// Applies one report of the runtime to the cloud state, on the UI thread. A job's report about
// an operation that has ended already is dropped.
void apply_runtime_report(OrsoltCloud& cloud, CloudRuntimeReport report,
                          kui::Context<OrsoltCloud>& cx);

}  // namespace kelvanor::desk
