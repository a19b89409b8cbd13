#pragma once

#include <string_view>

namespace kelvanor::platform {

// Names the calling thread for debuggers and process listings. Names longer
// than the system allows (15 bytes here) are cut to fit.
void set_current_thread_name(std::string_view name);

}  // namespace kelvanor::platform
