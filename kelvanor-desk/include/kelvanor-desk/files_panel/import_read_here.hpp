#pragma once
// An import under a current track the analysis worker does not time against (a track made here
// from a long lap's samples, with more outline points than the worker's analysis takes): rather
// than refused, the file is read, checked and timed here with the worker's own steps
// (read_native_import_file, check_distant_track), at the revision the caller inspected and with
// the caller's channel choices, so that it answers as the worker's import does. A file refused
// there is refused here in the same words and details; one taken comes back under the source
// identity asked for, its laps timed against the track (also a track far from the file that the
// caller chose to keep), with the bests and the optimal lap across the loaded outings' laps and
// the new ones, and the channels offered with the new outing's added.

#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

BackgroundTask<NativeImportOutcome> spawn_import_here(kui::App& app, NativeImportRequest request);

}  // namespace kelvanor::desk
