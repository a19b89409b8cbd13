#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "kelvanor-mcp/server/mcp_server.hpp"
#include "kelvanor-mcp/transport/mcp_runtime.hpp"

namespace kelvanor::mcp::testing {

// A private runtime folder for the endpoints of one test; the stand-in
// desktop programs started under it end when it is removed.
class TempRuntime {
  public:
    TempRuntime();
    ~TempRuntime();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The stand-in desktop program built beside the tests.
std::filesystem::path standin_desk_path();
std::filesystem::path mcp_program_path();

// The runtime the tests' tasks run on, as the program's run on its own; it
// lives as long as the test process.
McpRuntime& test_runtime();

// Runs a task on the test runtime and waits for its result.
template <typename T>
T run_task(Task<T> task) {
    return test_runtime().run_until_done(std::move(task));
}

// A server state for the given desktop program path, on the test runtime.
std::shared_ptr<McpServer> make_server(const std::filesystem::path& application, bool auto_start);

// Starts the stand-in and waits until it accepts connections.
void start_standin(const McpServer& server);

}  // namespace kelvanor::mcp::testing
