#pragma once
// Starting a helper program of the desktop and waiting for it to end.

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// Runs a program found in the absolute folders of the search path with its standard streams on the
// null device and gives its wait status; a program that cannot be started is the system's error.
std::expected<int, OsError> run_and_wait(const std::string& program,
                                         const std::vector<std::string>& arguments);

// Whether the program ran and exited with status 0.
bool exited_cleanly(const std::expected<int, OsError>& status);

}  // namespace kelvanor::platform
