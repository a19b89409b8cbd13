/*
 * Makes a uniquely named folder under /tmp, throwing when the system refuses.
 */
#include "support/temporary_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kelvanor::application::testing {

std::filesystem::path make_temporary_folder(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary folder " + pattern + ": " + std::strerror(errno));
    }
    return pattern;
}

}  // namespace kelvanor::application::testing
