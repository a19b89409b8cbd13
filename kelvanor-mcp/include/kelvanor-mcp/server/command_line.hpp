#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace kelvanor::mcp {

// Two lines, each with its line end.
std::string usage_text();

struct ShowUsage {};
struct ShowVersion {};
struct ServeOptions {
    std::filesystem::path application;
    bool auto_start = true;
};
using CommandLine = std::variant<ShowUsage, ShowVersion, ServeOptions>;

// Reads the arguments after the program name in order: "--help" and
// "--version" end the reading at once; "--no-start" may repeat; the argument
// after "--application" is taken verbatim (the last one wins). Anything else
// fails with "Unknown argument: " and the argument; "--application" without
// a value fails with "--application requires an executable path".
std::expected<CommandLine, std::string> parse_command_line(
    const std::vector<std::string>& arguments, std::filesystem::path default_application);

}  // namespace kelvanor::mcp
