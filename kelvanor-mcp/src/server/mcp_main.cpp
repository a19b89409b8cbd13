#include "kelvanor-mcp/server/mcp_main.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-mcp/server/command_line.hpp"
#include "kelvanor-mcp/server/request_router.hpp"
#include "kelvanor-mcp/server/server_identity.hpp"
#include "kelvanor-mcp/transport/input_pump.hpp"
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

std::expected<std::shared_ptr<McpServer>, Failure> build_server(const ServeOptions& options) {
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
    return server;
}

std::expected<void, Failure> serve(std::shared_ptr<McpServer> server, int input_fd) {
    auto output = duplicate_standard_output();
    if (!output) {
        return std::unexpected(Failure{output.error()});
    }
    auto transport = std::make_shared<BoundedTransport>(std::make_unique<DeadlineWriter>(*output));
    auto router = std::make_shared<RequestRouter>(server);
    auto loop = ServiceLoop::create(transport, router, std::make_shared<PeerHandle>(),
                                    CancelSignal::make());
    InputPump pump(
        input_fd, *transport,
        InputEvents{.message = [loop](McpMessage message) { loop->incoming(std::move(message)); },
                    .ended = [loop] { loop->input_ended(); }});
    pump.start();
    loop->run();
    pump.stop();
    if (!router->initialized()) {
        return std::unexpected(Failure{"connection closed: initialize request"});
    }
    return {};
}

int fail(const std::string& message) {
    std::cerr << "Error: " << message << '\n';
    return 1;
}

}  // namespace

int mcp_server_main(const std::vector<std::string>& arguments, int input_fd) {
    auto executable = platform::running_executable_path();
    if (!executable) {
        return fail(executable.error().message);
    }
    auto default_application = executable->parent_path() / platform::desktop_program_file_name();
    auto command_line = parse_command_line(arguments, std::move(default_application));
    if (!command_line) {
        return fail(command_line.error());
    }
    if (std::holds_alternative<ShowUsage>(*command_line)) {
        std::cout << usage_text() << std::flush;
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(*command_line)) {
        std::cout << version_line() << std::flush;
        return 0;
    }
    auto server = build_server(std::get<ServeOptions>(*command_line));
    if (!server) {
        return fail(server.error().message);
    }
    if (auto served = serve(std::move(*server), input_fd); !served) {
        return fail(served.error().message);
    }
    return 0;
}

}  // namespace kelvanor::mcp
