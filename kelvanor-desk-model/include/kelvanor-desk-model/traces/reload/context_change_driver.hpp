#pragma once
// Runs a channel context change to its end on the UI thread, one unit of work per turn of the
// loop so that no frame waits: the preparation's steps until it is complete, its check right
// before the commit, the commit that swaps every replacement in, and then one release step per
// turn until nothing of the old states is left. An error ends the change before the commit:
// the preparation is dropped with its replacements, the page stays as it was, and `done` gets
// the error. `done` runs once, right after the commit or the error.

#include <expected>
#include <functional>

#include "kelvanor-desk-model/traces/reload/channel_context_preparation.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk::traces {

using ContextChangeDone =
    std::function<void(std::expected<void, ApplicationError> outcome, kui::App& app)>;

// The returned task runs the change; dropping it abandons a change not yet committed.
kui::Task<void> drive_context_change(ChannelContextPreparation preparation, ContextChangeDone done,
                                     kui::App& app);

}  // namespace kelvanor::desk::traces
