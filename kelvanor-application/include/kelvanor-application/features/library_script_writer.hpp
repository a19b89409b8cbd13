#pragma once

// The recovery history's way to write a script back to the library for an
// assistant undo or redo: the library's own revision-checked, journaled write
// (create when the file must not exist, replace, or delete), answering the
// texts before and after.

#include "kelvanor-application/features/recovery_history.hpp"

namespace kelvanor::application {

ScriptWriter library_script_writer();

}  // namespace kelvanor::application
