#include "support/desk_fixture.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::mcp::testing {

TempRuntime::TempRuntime() {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array; after
    // success it holds the real folder name.
    char pattern[] = "/tmp/kelvanor-mcp-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error(std::string("no temporary folder ") + pattern + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

TempRuntime::~TempRuntime() {
    // With an error code passed in, a failed removal is dropped instead of throwing out of the
    // destructor. The environment variable stays set until the next TempRuntime overwrites it.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path standin_desk_path() {
    return KELVANOR_STANDIN_DESK;
}
std::filesystem::path mcp_program_path() {
    return KELVANOR_MCP_PROGRAM;
}

McpRuntime& test_runtime() {
    // Never stopped: tasks a test leaves behind may still run when the process ends.
    static McpRuntime* const runtime = McpRuntime::build().value().release();
    return *runtime;
}

std::shared_ptr<McpServer> make_server(const std::filesystem::path& application, bool auto_start) {
    auto server = std::make_shared<McpServer>();
    server->blocking = &test_runtime().blocking();
    server->application = application;
    // The name is derived from the folder that holds the program, not from the program file
    // itself. If no name can be formed, the literal text stands in for it and the state is still
    // built.
    server->endpoint =
        application::ipc_endpoint_name(application.parent_path()).value_or("unreachable");
    server->client = application::Uuid::random_v4();
    server->auto_start = auto_start;
    return server;
}

void start_standin(const McpServer& server) {
    (void)platform::start_detached_program(standin_desk_path());
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (auto fd =
                platform::connect_local_socket(server.endpoint, std::chrono::milliseconds(100))) {
            ::close(*fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace kelvanor::mcp::testing
