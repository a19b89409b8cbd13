// kelvanor_mcp: the MCP server an assistant client starts and speaks with
// over standard input and output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvanor-mcp/server/mcp_main.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = kelvanor::mcp::mcp_server_main(arguments, STDIN_FILENO);
    std::fflush(nullptr);
    // Request tasks that outlived the connection may still run; leave
    // without running destructors under them.
    std::_Exit(status);
}
