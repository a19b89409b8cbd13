/*
 * Fills a buffer from the kernel's random source, and ends the process rather than return with
 * part of it unfilled.
 */
#include "kelvanor-platform/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace kelvanor::platform {

void fill_secure_random(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // A large request may be answered in part, so the loop moves on by what was received.
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Without a random source no identity can be trusted.
            std::abort();
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace kelvanor::platform
