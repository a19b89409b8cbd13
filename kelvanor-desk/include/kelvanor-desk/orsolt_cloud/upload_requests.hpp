#pragma once
// What an upload is asked for with: the loaded lap or outing, the track file with two further
// values that the caller hands in and the upload start takes unchanged, or the picked files.

#include "kelvanor-desk/orsolt_cloud/local_upload.hpp"

#include <any>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvanor::desk {

using UploadExtras = std::array<std::any, 2>;

// A lap loaded in the program, written into a file of its own before it is uploaded. The laps are
// measured against the current track, whose file goes with them when there is one.
struct LapUploadRequest {
    LocalUploadSubject subject;
    std::optional<std::filesystem::path> track_file{};
};

struct TrackUploadRequest {
    std::filesystem::path file;
    UploadExtras extras;
};

// An outing loaded in the files panel, written into a file of its own before it is uploaded. It
// goes up with the file of the current track its laps were timed on.
struct OutingUploadRequest {
    LocalUploadSubject subject;
    std::optional<std::filesystem::path> track_file{};
};

using TeamUploadRequest = std::variant<LapUploadRequest, TrackUploadRequest>;

// Files picked through the cloud browser's upload menu.
struct FileUploadRequest {
    std::filesystem::path data_file;
    std::vector<std::filesystem::path> further_files;
    std::optional<std::string> video_choice;
    // The data file was written for this upload alone: the runtime removes it once it has ended.
    bool temporary = false;
    // The name the upload goes by (that of the loaded outing or lap it was written from): it
    // names the file in the cloud and the upload's texts. None for picked files.
    std::optional<std::string> display_name{};
};

inline constexpr std::uint8_t upload_kind_track_definition = 0;
inline constexpr std::uint8_t upload_kind_laps = 1;
inline constexpr std::uint8_t upload_kind_outing = 2;

}  // namespace kelvanor::desk
