#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor::desk {

// What one start of the desktop program was asked to do.
struct CommandLine {
    bool help = false;
    bool design_gallery = false;
};

// Reads the program's arguments (without the program name); an unknown option is an error
// whose text names it.
std::expected<CommandLine, std::string> parse_command_line(
    std::span<const std::string_view> arguments);

// The text `--help` prints.
std::string command_line_usage();

}  // namespace kelvanor::desk
