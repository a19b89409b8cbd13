#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::telemetry::testing {

// The names a script finds on one of the library's classes ("Series",
// "StreamingCalculus"): its methods and its metamethods, read from the
// metatable the runtime itself builds, sorted. The runtime's tables are the one
// list of these names; the tests check the published definitions against it.
// An unknown class gives no names.
std::vector<std::string> script_class_members(std::string_view class_name);

}  // namespace kelvanor::telemetry::testing
