#pragma once
// `kelvanor_desk` from its start to its end, in order: the run's log, the command line, the
// design gallery (which skips everything after it), the single-instance hand-off, the download
// staging folder, the UI with the main window and the application bridge, and after the UI's
// loop a last flush of the preferences (2 s at most).

#include <span>
#include <string>

namespace kelvanor::desk {

// Returns the process's exit status: 0 on every path that does not stop with a fatal error or a
// usage error.
int run_desktop_program(std::span<const std::string> arguments);

}  // namespace kelvanor::desk
