#include "kelvanor-desk/main/desktop_program.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return kelvanor::desk::run_desktop_program(arguments);
}
