#pragma once
// What the cloud runtime clears before its first job: the transfer journal an earlier version
// left with the temporary files it lists, and the upload files an export left in the temp
// folder ("kelvanor-cloud-upload-*.kln" or ".xkln" directly in it). Nothing else is ever
// removed; every problem is a warning in the log.

#include <filesystem>

namespace kelvanor::desk {

// A file directly in `temp_folder` named "kelvanor-cloud-upload-…" with the extension "kln" or
// "xkln" (exactly, lower case). Touches no disk.
bool is_abandoned_upload_file(const std::filesystem::path& path,
                              const std::filesystem::path& temp_folder);

// Removes the journal's files and the journal under `data_folder`, then the abandoned upload
// files of `temp_folder`.
void clean_obsolete_transfer_state(const std::filesystem::path& data_folder,
                                   const std::filesystem::path& temp_folder);

}  // namespace kelvanor::desk
