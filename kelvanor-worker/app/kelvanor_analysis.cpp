// kelvanor_analysis: the analysis worker the desktop program starts and
// speaks with in framed JSON over standard input and output.
#include <string>
#include <vector>

#include "kelvanor-platform/signals.hpp"
#include "kelvanor-worker/request_loop.hpp"

int main(int argc, char** argv) {
    kelvanor::platform::ignore_sigpipe();
    const std::vector<std::string> arguments(argv, argv + argc);
    return kelvanor::worker::analysis_worker_main(arguments);
}
