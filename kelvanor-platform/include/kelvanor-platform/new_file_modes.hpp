#pragma once
// The modes every new file and folder is created with. The kernel takes the user's umask off
// them, so what the program makes is exactly as open as the user's other new files: 0644 and
// 0755 under the usual umask 022, 0600 and 0700 under 077. A temporary file that is renamed
// over its target is created with them too (never with mkstemp's fixed 0600), so the finished
// file has the same mode a direct write would have given it.
//
// Owner-only modes are kept for what must stay the user's alone whatever the umask: the local
// endpoint's folder and socket, lock files (any process that can open a lock can hold it), and
// private work folders in the shared temporary folder.

#include <sys/types.h>

namespace kelvanor::platform {

inline constexpr mode_t new_file_mode = 0666;
inline constexpr mode_t new_folder_mode = 0777;

}  // namespace kelvanor::platform
