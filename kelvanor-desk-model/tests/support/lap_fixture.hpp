#pragma once
// Laps made in code for the state tests: a straight drive sampled once a second, so a lap of n
// samples lasts n - 1 seconds and covers (n - 1) x metres_per_second metres.

#include <memory>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::testing {

telemetry::LapPtr straight_lap(std::size_t samples, double metres_per_second = 10.0,
                               std::uint64_t number = 1);

// An outing entity with one complete lap per duration given (in seconds).
struct FixtureOuting {
    kui::Entity<LoadedOuting> outing;
    std::vector<kui::Entity<RevisionedLap>> laps{};
    LapHandle handle(std::size_t lap) const { return LapHandle::of_lap(laps.at(lap), outing); }
};
FixtureOuting make_outing(kui::App& app, std::string name, std::vector<std::size_t> lap_samples,
                          bool complete = true);

}  // namespace kelvanor::desk::testing
