/*
 * Defines the state that a streaming calculus helper keeps between samples, for both kinds of
 * calculation.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "telemetry-lib/scripting/calculus/derivative_window.hpp"
#include "telemetry-lib/scripting/calculus/integral_step.hpp"

namespace kelvanor::telemetry::scripting::calculus {

// The numeric values pass through Lua as an integer upvalue, so they must survive the cast both
// ways.
enum class CalculusKind { Integral = 0, Derivative = 1 };
enum class CalculusAxis { Time, DistanceTraveled, TrackDistance };

// One script helper that differentiates or integrates as samples arrive.
struct StreamingCalculus {
    CalculusKind kind = CalculusKind::Derivative;
    CalculusAxis axis = CalculusAxis::Time;
    bool lap_scope = true;
    IntegralAccumulator integral;
    DerivativeWindow window;
    // Also empty when the last sample had no lap; seen tells that apart from having had no sample.
    std::optional<std::uint32_t> previous_lap;
    bool seen = false;
    // Sum of the track lengths of completed laps, added to the track distance so that it goes on
    // rising.
    double track_offset = 0.0;
};

}  // namespace kelvanor::telemetry::scripting::calculus
