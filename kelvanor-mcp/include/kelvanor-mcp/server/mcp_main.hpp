#pragma once

#include <string>
#include <vector>

namespace kelvanor::mcp {

// The whole program: reads the command line, prints the usage or version
// text, or serves MCP on the given input descriptor and on a duplicate of
// standard output until the connection ends. Returns the exit status; a
// failure has written "Error: " and its message to standard error.
int mcp_server_main(const std::vector<std::string>& arguments, int input_fd);

}  // namespace kelvanor::mcp
