#pragma once
// What the workspace tests read and do beside the program's own roads: the history's step
// counts, whether a restore still waits for its outings, and a restore that checks the document
// first, as opening a workspace file does.

#include <cstddef>
#include <expected>
#include <string>

#include "kelvanor-application/json.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::testing {

// Zero without a history.
std::size_t undo_steps(const kui::App& app);
std::size_t redo_steps(const kui::App& app);

// Whether a restore still waits for outings or laps.
bool workspace_restore_pending(const kui::App& app);

// Checks the document as a workspace file, then applies it; the error says what in it is not a
// workspace (nothing is changed then).
std::expected<void, std::string> restore_workspace_document(kui::App& app,
                                                            const application::Json& document);

}  // namespace kelvanor::desk::testing
