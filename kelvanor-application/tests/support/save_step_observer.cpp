#include "support/save_step_observer.hpp"

#include <atomic>

namespace kelvanor::application {
namespace {

std::atomic<testing::SaveStepObserver> observer{nullptr};

}  // namespace

// The definition a save calls at each step once this file is linked in.
void save_step_reached(SaveStep step) {
    if (const auto watching = observer.load())
        watching(step);
}

namespace testing {

void observe_save_steps(SaveStepObserver watching) {
    observer.store(watching);
}

}  // namespace testing
}  // namespace kelvanor::application
