#pragma once
// The rules a cloud import applies to the files it is given, each a pure function of its inputs
// (one reads a track file): which extensions an import kind accepts, the names and labels the
// files get and the name of a new track. Files share a progress range by `import_file_slice`.

#include "kelvanor-desk/orsolt_cloud/upload_file_description.hpp"

#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::desk {

// The data file's extension fits the kind (0 track definitions, else laps and outings), compared
// without ASCII case; else ".{extension} is not accepted for this import." with the extension
// lower-cased (empty when the file has none).
std::expected<void, std::string> check_import_extension(std::uint8_t kind,
                                                        const std::filesystem::path& data_file);

// The path's extension equals `extension` without ASCII case.
bool path_extension_is(const std::filesystem::path& path, std::string_view extension);

// The path's final component, or "selected file" when it is empty or not valid text.
std::string file_label(const std::filesystem::path& path);

// The name stored in a track file, trimmed; none when the file cannot be read or decoded or the
// name is blank.
std::optional<std::string> embedded_track_name(const std::filesystem::path& path);

// A new track named by the file: its stored name, else the file's stem, else "Imported Track".
application::records::cloud_transfers::TrackChoice track_choice_for_file(
    const std::filesystem::path& path);

// The uploaded name of a file the person named: the sanitised name with the source's extension
// as written; the described name when nothing of the display name is left.
std::string upload_file_name(std::string_view display_name, const std::filesystem::path& source,
                             const std::string& described_name);

// A described file as an import request names it.
application::records::cloud_transfers::FileDescriptor file_descriptor_record(
    const FileDescriptor& file);

}  // namespace kelvanor::desk
