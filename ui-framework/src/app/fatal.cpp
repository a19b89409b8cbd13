/*
 * Prints a message to stderr and aborts the process.
 */
#include "ui-framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace kui {

void fatal(std::string_view message) {
    // The precision bounds the read, as a string_view need not end in a null.
    std::fprintf(stderr, "kui: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace kui
