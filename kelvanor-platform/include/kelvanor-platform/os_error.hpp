#pragma once

#include <string>

namespace kelvanor::platform {

// An operating-system failure: the error number and its display text.
struct OsError {
    int code = 0;
    std::string message;
};

// The error of the given errno value, with the system's own text.
OsError os_error(int code);

// The error of the current errno value.
OsError last_os_error();

// An error with a text of our own (code 0), for failed checks that have no errno.
OsError os_error_text(std::string message);

}  // namespace kelvanor::platform
