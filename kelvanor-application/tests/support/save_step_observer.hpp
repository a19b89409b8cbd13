#pragma once
// Watches the steps of a script library save, in the test program that links this in: a test
// that ends a writer process at a chosen step shows that every step can be recovered from.

#include "kelvanor-application/scripts/library_writes.hpp"

namespace kelvanor::application::testing {

using SaveStepObserver = void (*)(SaveStep);
// Every later step of a save in this process calls `observer`; null stops the watching.
void observe_save_steps(SaveStepObserver observer);

}  // namespace kelvanor::application::testing
