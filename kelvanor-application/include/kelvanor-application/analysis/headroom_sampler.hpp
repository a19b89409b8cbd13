#pragma once

#include <memory>

#include "kelvanor-application/responsiveness/responsiveness.hpp"

// The background thread "kelvanor-headroom" that samples processor, disk and
// GPU load into the shared headroom readings every 250 ms while assistant work
// can run, never while the user interacts. It holds the state only weakly.
namespace kelvanor::application {

// Starts the sampler once per process; later calls do nothing.
void ensure_headroom_sampler(const std::shared_ptr<Responsiveness>& tracker);

// One sample into the readings (exposed for tests). The sampler's own state
// between samples lives in `HeadroomSampler`.
class HeadroomSampler {
  public:
    HeadroomSampler();
    ~HeadroomSampler();
    void tick(Responsiveness& tracker);
    // Forgets everything, as when the sampler goes idle.
    void reset();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kelvanor::application
