#pragma once
// An outing extended again by the recordings a saved workspace says were appended to it with
// "Extend by": the analysis worker reads each file, a file of a source whose channels the person
// configures takes the outing's channel configuration, they are appended in order off the UI
// thread (one that cannot be read, configured or appended is skipped with a warning), its laps are
// detected on the result, and the outing takes both only while its data is still what was
// extended.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// `done` runs on the UI thread with the files skipped, each named with why (the outing then lists
// the files appended among its extensions), else with an error saying the outing has no data,
// or was closed or changed meanwhile; on an error the outing is left as it was.
void extend_outing_by_files(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                            std::vector<std::filesystem::path> paths, OutingExtended done);

}  // namespace kelvanor::desk
