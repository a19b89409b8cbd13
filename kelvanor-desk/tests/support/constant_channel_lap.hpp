#pragma once
// A lap of a made-up circuit recording with one extra channel that holds a single value as a
// given quantity: recordings that hold the same channel as different quantities.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::desk::testing {

// The second lap of the recording, whose "test" channel `name` holds `value` as `unit`.
inline telemetry::LapPtr constant_channel_lap(std::string name, telemetry::CanonicalUnit unit,
                                              double value) {
    namespace tt = telemetry::testing;
    const tt::CircuitSpec spec;
    tt::OutingBuilder builder(spec, 10.0);
    builder.constant_channel(std::move(name), value, unit).drive(3 * 30.0 + 10.0, 30.0);
    const telemetry::FileHandle file = builder.build();
    auto laps =
        telemetry::LapDetector::from_track(file, tt::make_circuit_track(spec)).detect_all_laps();
    EXPECT_GE(laps.size(), 2U);
    return std::make_shared<const telemetry::Lap>(std::move(laps.at(1)));
}

}  // namespace kelvanor::desk::testing
