#include "kelvanor-desk/main/command_line.hpp"
#include "kelvanor-desk/main/design_gallery.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto line = kelvanor::desk::parse_command_line(arguments);
    if (!line) {
        std::fprintf(stderr, "kelvanor_desk: %s\n", line.error().c_str());
        return 2;
    }
    if (line->help || !line->design_gallery) {
        std::fputs(kelvanor::desk::command_line_usage().c_str(), line->help ? stdout : stderr);
        return line->help ? 0 : 2;
    }
    return kelvanor::desk::run_design_gallery();
}
