#pragma once
// An outing extended again by the recordings a saved workspace says were appended to it with
// "Extend by": each file is read and appended in order off the UI thread, its laps are detected
// on the result, and the outing takes both only while its data is still what was extended.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvanor-desk/lap_data/loaded_outing.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// `done` runs on the UI thread: nothing on success (the outing then lists `paths` among its
// extensions), else an error naming the file that could not be read or appended, or saying the
// outing changed meanwhile; on an error the outing is left as it was.
void extend_outing_by_files(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                            std::vector<std::filesystem::path> paths,
                            std::function<void(kui::App&, std::expected<void, std::string>)> done);

}  // namespace kelvanor::desk
