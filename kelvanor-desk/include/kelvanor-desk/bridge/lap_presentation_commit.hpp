#pragma once
// The UI side of the assistant's lap presentation commands (a selected lap's colour and manual
// alignment), forward as much as when the assistant's history undoes or redoes them.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the "lap_presentation" feature's commit, when the program has a lap selection.
void add_lap_presentation_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
