#pragma once

namespace kelvanor::platform {

// Makes the descriptor the process's standard error, so that whatever the runtime prints there
// lands in the same file. The descriptor itself is closed either way. Returns a close-on-exec copy
// of the standard error that was replaced, for the few messages that must still reach whoever
// started the program (a terminal, a launcher's log), or -1 when there was none or nothing changed.
int redirect_stderr_to_file(int fd);

}  // namespace kelvanor::platform
