/*
 * Turns the program's arguments into a request for the usage text, a request for the version or
 * the options to serve with, or else into an error text that the caller prints.
 */
#include "kelvanor-mcp/server/command_line.hpp"

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::mcp {

std::string usage_text() {
    return "kelvanor-mcp [--application PATH] [--no-start]\n"
           "Native local stdio MCP server. Discovery never starts Kelvanor; an explicit tool "
           "call starts or attaches to the corresponding installation. --no-start attaches "
           "only.\n";
}

std::expected<CommandLine, std::string> parse_command_line(
    const std::vector<std::string>& arguments, std::filesystem::path default_application) {
    ServeOptions options{.application = std::move(default_application)};
    // Arguments are taken from left to right, and the first that settles the outcome ends the
    // parse: "--help --bogus" shows the usage, while "--bogus --help" is an error.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            return ShowUsage{};
        }
        if (argument == "--version") {
            return ShowVersion{};
        }
        if (argument == "--no-start") {
            options.auto_start = false;
        } else if (argument == "--application") {
            if (i + 1 == arguments.size()) {
                return std::unexpected(std::string("--application requires an executable path"));
            }
            // Takes the next argument even if it starts with dashes, and steps past it. When the
            // option is repeated, the last path wins.
            options.application = arguments[++i];
        } else {
            return std::unexpected("Unknown argument: " +
                                   telemetry::utf8::to_valid_lossy(argument));
        }
    }
    return options;
}

}  // namespace kelvanor::mcp
