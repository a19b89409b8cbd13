#pragma once
// A change that resolved a library script keeps the library it resolved it in; while the change
// is prepared and when it commits, the registry must still hold that very library (the same
// shared snapshot, not an equal one): a reload in between may have changed what the script
// computes.

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

// True when nothing was kept or the registry holds the kept library now.
bool kept_script_library_current(const LibraryScripts& kept, const kui::App& app);

}  // namespace kelvanor::desk::root
