#pragma once

namespace kelvanor::platform {

// Makes the descriptor the process's standard error, so that whatever the runtime prints there
// lands in the same file. The descriptor itself is closed either way; the standard error it
// replaced is not kept. False when nothing changed.
bool redirect_stderr_to_file(int fd);

}  // namespace kelvanor::platform
