#pragma once

// Where the user's two libraries live: the local track library
// (`<Documents>/Kelvanor/tracks`) and the math channel library
// (`<Documents>/Kelvanor/math-channels`, else under the local application data
// folder). Only paths are computed; nothing is created, checked or listed.

#include <filesystem>
#include <optional>

namespace kelvanor::application {

// None without a Documents folder.
std::optional<std::filesystem::path> track_library_folder();

}  // namespace kelvanor::application
