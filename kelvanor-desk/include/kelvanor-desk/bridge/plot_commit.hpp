#pragma once
// The UI side of the assistant's plot commands: a staged plot edit lands on its page while the
// page still stands as the edit found it and nobody is editing it; the new plot's traces load
// through the page's own gate.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the "plots" feature's commit.
void add_plot_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
