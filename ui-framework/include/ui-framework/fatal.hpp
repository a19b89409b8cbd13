#pragma once
// Stops the program on a programming error (a missing global, a re-entrant entity update): these
// are bugs in the calling code, never conditions a user can cause.

#include <string_view>

namespace kui {

[[noreturn]] void fatal(std::string_view message);

}  // namespace kui
