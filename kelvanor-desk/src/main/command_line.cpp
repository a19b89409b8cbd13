#include "kelvanor-desk/main/command_line.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {

std::expected<CommandLine, std::string> parse_command_line(
    std::span<const std::string_view> arguments) {
    CommandLine line;
    for (std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--design-gallery") {
            line.design_gallery = true;
        } else {
            return std::unexpected(fmt::format("unknown argument '{}'; try --help", argument));
        }
    }
    return line;
}

std::string command_line_usage() {
    return "Usage: kelvanor_desk [OPTIONS]\n"
           "\n"
           "Options:\n"
           "  --design-gallery  Open the widget kit's design gallery and return when it closes\n"
           "  -h, --help        Print this help\n";
}

}  // namespace kelvanor::desk
