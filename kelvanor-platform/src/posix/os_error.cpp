#include "kelvanor-platform/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvanor::platform {

OsError os_error(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return OsError{code, text};
}

OsError last_os_error() {
    return os_error(errno);
}

OsError os_error_text(std::string message) {
    return OsError{0, std::move(message)};
}

}  // namespace kelvanor::platform
