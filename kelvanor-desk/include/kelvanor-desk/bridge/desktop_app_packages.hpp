#pragma once
// The package family names of installed desktop app packages, as the package listing command
// writes them to its standard output: one name per line.

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// The non-empty lines of the output, each without its line ending (a line feed, with a carriage
// return before it) and trimmed of Unicode whitespace at both ends, in output order.
std::vector<std::string> package_lines(std::string_view output);

}  // namespace kelvanor::desk
