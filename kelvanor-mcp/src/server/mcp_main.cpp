#include "kelvanor-mcp/server/mcp_main.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-mcp/server/command_line.hpp"
#include "kelvanor-mcp/server/request_router.hpp"
#include "kelvanor-mcp/server/server_identity.hpp"
#include "kelvanor-mcp/transport/input_pump.hpp"
#include "kelvanor-mcp/transport/mcp_runtime.hpp"
#include "kelvanor-mcp/transport/service_loop.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::mcp {
namespace {

struct Failure {
    std::string message;
};

// The program a link names: the window binds its endpoint in the folder it really lies in, so
// a link to it (an installation's bin/ entry, the build's link beside the server) must lead
// there too. A path that names nothing yet stays as given.
std::filesystem::path followed_links(const std::filesystem::path& application) {
    std::error_code error;
    auto program = std::filesystem::canonical(application, error);
    return error ? application : program;
}

std::expected<std::shared_ptr<McpServer>, Failure> build_server(const ServeOptions& options,
                                                                McpRuntime& runtime) {
    if (options.application.empty() || !options.application.has_filename()) {
        return std::unexpected(Failure{"Application path has no parent"});
    }
    const auto application = followed_links(options.application);
    auto endpoint = application::ipc_endpoint_name(application.parent_path());
    if (!endpoint) {
        return std::unexpected(Failure{endpoint.error().message});
    }
    auto server = std::make_shared<McpServer>();
    server->application = application;
    server->endpoint = std::move(*endpoint);
    server->client = application::Uuid::random_v4();
    server->auto_start = options.auto_start;
    server->blocking = &runtime.blocking();
    return server;
}

// Serves until the connection ends: the service loop is a task of its own on
// the runtime, and the reading of standard input feeds it from a thread of the
// blocking pool.
Task<std::expected<void, Failure>> serve(McpRuntime& runtime, std::shared_ptr<McpServer> server,
                                         int input_fd) {
    auto output = duplicate_standard_output();
    if (!output) {
        co_return std::unexpected(Failure{output.error()});
    }
    auto transport = std::make_shared<BoundedTransport>(std::make_unique<DeadlineWriter>(*output));
    auto router = std::make_shared<RequestRouter>(server);
    auto loop = ServiceLoop::create(transport, router, std::make_shared<PeerHandle>(),
                                    CancelSignal::make(), runtime);
    InputPump pump(
        input_fd, *transport,
        InputEvents{.message = [loop](McpMessage message) { loop->incoming(std::move(message)); },
                    .ended = [loop] { loop->input_ended(); }});
    pump.start(runtime.blocking());
    (void)co_await asio::co_spawn(runtime.new_strand(), loop->run(), asio::use_awaitable);
    // The loop has closed the transport, which ends the reading; it may still
    // be finishing the line it was handling.
    std::function<bool()> stop_reading = [&pump] {
        pump.stop();
        return true;
    };
    (void)co_await runtime.blocking().run(std::move(stop_reading));
    if (!router->initialized()) {
        co_return std::unexpected(Failure{"connection closed: initialize request"});
    }
    co_return std::expected<void, Failure>();
}

int fail(const std::string& message) {
    std::cerr << "Error: " << message << '\n';
    return 1;
}

// The start-up: the command line, then serving.
Task<int> start_up(McpRuntime& runtime, std::vector<std::string> arguments, int input_fd) {
    auto executable = platform::running_executable_path();
    if (!executable) {
        co_return fail(executable.error().message);
    }
    auto default_application = executable->parent_path() / platform::desktop_program_file_name();
    auto command_line = parse_command_line(arguments, std::move(default_application));
    if (!command_line) {
        co_return fail(command_line.error());
    }
    if (std::holds_alternative<ShowUsage>(*command_line)) {
        std::cout << usage_text() << std::flush;
        co_return 0;
    }
    if (std::holds_alternative<ShowVersion>(*command_line)) {
        std::cout << version_line() << std::flush;
        co_return 0;
    }
    auto server = build_server(std::get<ServeOptions>(*command_line), runtime);
    if (!server) {
        co_return fail(server.error().message);
    }
    if (auto served = co_await serve(runtime, std::move(*server), input_fd); !served) {
        co_return fail(served.error().message);
    }
    co_return 0;
}

}  // namespace

int mcp_server_main(const std::vector<std::string>& arguments, int input_fd) {
    auto runtime = McpRuntime::build();
    if (!runtime) {
        return fail(runtime.error());
    }
    const int status = (*runtime)->run_until_done(start_up(**runtime, arguments, input_fd));
    // Request tasks may outlive the connection and still run on the runtime's
    // threads: the process ends right after, so the runtime is left to it
    // rather than stopped under them.
    (void)runtime->release();
    return status;
}

}  // namespace kelvanor::mcp
