#pragma once
// An import under a current track the analysis worker does not time against (a track made here
// from a long lap's samples, with more outline points than the worker's analysis takes): rather
// than refused, the file is read and timed here, as the window reads a file it opens under such a
// track (read_telemetry_file_here), at the revision the caller inspected and with the caller's
// channel choices. It comes back as the worker's import does: under the source identity asked
// for, with the bests and the optimal lap across the loaded outings' laps and the new ones, and
// the channels offered with the new outing's added. A file recorded far from the track is refused
// unless the caller chose to keep the track, as the worker refuses it.

#include <optional>

#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

BackgroundTask<NativeImportOutcome> spawn_import_here(kui::App& app, NativeImportRequest request);

}  // namespace kelvanor::desk
