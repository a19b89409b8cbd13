#pragma once
// The files an upload button asks for: one track definition file, or one data file with, for
// VBO data only, its MP4 videos. The dialog's filter only guides the person; the checks here
// are the ones that count.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/file_dialogs.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

inline constexpr const char* one_data_file_message =
    "Choose exactly one data file and any optional MP4 files.";
inline constexpr const char* videos_only_with_vbo_message =
    "MP4 files can be added only to a VBO import.";

struct PickedUploadFiles {
    std::filesystem::path data_file;
    std::vector<std::filesystem::path> videos;  // in the order the dialog gave them
};

// The open dialog of an upload of `kind` (one of the upload kinds).
FileDialogRequest upload_file_dialog(std::uint8_t kind);

// Every path whose extension is "mp4" (any letter case) is a video, every other a data file.
std::expected<PickedUploadFiles, std::string> validate_picked_upload_files(
    const std::vector<std::filesystem::path>& paths);

// The file of the program's current track, when there is a track and it has its file: an outing
// goes up with the track it was driven on, read when the upload button is pressed.
std::optional<std::filesystem::path> upload_track_file(const kui::App& app);

// The files that go up beside the data file: the videos, and for an outing the current track's
// file, which becomes the outing's track definition.
std::vector<std::filesystem::path> files_beside_data(
    std::uint8_t kind, std::vector<std::filesystem::path> videos,
    const std::optional<std::filesystem::path>& track_file);

}  // namespace kelvanor::desk
