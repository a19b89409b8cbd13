/*
 * Holds four Luau sources as compile-time string constants, which the C++ compiler treats as plain
 * text, so a mistake in the Luau does not stop the build. Three of them return a table that
 * declares a kind, its inputs and an on_sample callback; the module returns a table of functions
 * instead. The event and aggregation scripts keep what they need between samples in the state
 * table that init returns.
 */
#pragma once
// The starter scripts that New writes into the library, one per kind of script, each a complete
// script in the declaration format of the script runtime.

#include <string_view>

namespace kelvanor::desk {

// The raw literal ends at the first )luau" sequence, so the script text must not contain it. The
// nil test on speed also lets a standstill through: 0 counts as true in Luau, so a speed of 0 is
// emitted.
inline constexpr std::string_view math_channel_template =
    R"luau(-- A math channel: one value per sample, drawn like any recorded channel.
return {
    name = "New Math Channel",
    kind = "math",
    description = "The car's speed",
    -- Inputs are channels (or numbers) the script reads; a default makes the input optional.
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
    },
    -- Called for every sample in time order. Emit the channel's value at the sample's time;
    -- emit nothing where the value is unknown.
    on_sample = function(state, sample, emit)
        local speed = sample.channels.speed
        if speed then
            emit { timestamp = sample.time, value = speed }
        end
    end,
}
)luau";

// With threshold 1, samples 0.5, 1.2, 1.8 and 0.9 at times 0 to 3 give one event from 1 to 3 with
// peak 1.8. A value equal to the threshold, or an absent one, also ends the interval. Clearing
// start after the emit keeps later low samples from reporting the same interval again.
inline constexpr std::string_view event_script_template =
    R"luau(-- Completed intervals above a threshold, each an event with its peak value. Bind an
-- oversteer metric or another signal to `signal`: the script owns all interval policy, when an
-- interval starts, when it ends and what its event reports.
return {
    name = "Threshold Intervals",
    kind = "events",
    description = "Completed intervals above a threshold, with peak value",
    inputs = {
        { name = "signal", kind = "channel" },
        { name = "threshold", kind = "number", default = 1 },
    },
    -- Number inputs arrive once, as the parameters of init.
    init = function(params)
        return { threshold = params.threshold }
    end,
    on_sample = function(state, sample, emit)
        local value = sample.channels.signal
        if value and value > state.threshold then
            if not state.start then
                state.start = sample.time
                state.peak = value
            elseif value > state.peak then
                state.peak = value
            end
        elseif state.start then
            emit { timestamp = state.start, end_timestamp = sample.time,
                   type = "analysis.threshold", value = { value = state.peak, unit = "" } }
            state.start = nil
            state.peak = nil
        end
    end,
    -- An interval still open at a gap is dropped; emit it here to keep unfinished intervals.
    on_gap = function(state, gap, emit)
        state.start = nil
        state.peak = nil
    end,
    -- Nothing is emitted at the end; emit an open interval here to keep it.
    on_end = function(state, context, emit) end,
}
)luau";

// For a step of 0.1 s from 0.80 to 1.00 with threshold 0.95, crossing is 0.75 and the rising
// segment adds the remaining quarter, 0.025 s. The division cannot be by zero, since it runs only
// when the two values lie on different sides of the threshold. state.previous is stored before the
// early return so that the first sample after a gap can start the next segment. Counting samples
// lets result tell no data (nil) from never above (0).
inline constexpr std::string_view aggregation_template =
    R"luau(-- Counts the seconds a channel spends above a threshold, interpolating crossings. It is
-- chosen wherever an aggregation is: in value and table widgets and in the lap details. With
-- unit "channel" the threshold is entered in the aggregated channel's units (% for throttle,
-- bar or psi for brake pressure); the default 0.95 is 95% for pedals.
return {
    name = "Time Above",
    kind = "aggregation",
    description = "Seconds above the threshold, interpolating crossings",
    unit = "s",
    inputs = {
        { name = "threshold", kind = "number", unit = "channel", default = 0.95,
          description = "Threshold in the aggregated channel's unit" },
    },
    init = function() return { total = 0, samples = 0 } end,
    -- Samples arrive in time order.
    on_sample = function(state, sample, args)
        state.samples += 1
        local previous, value, step = state.previous, sample.value, sample.dt
        state.previous = value
        -- The start of a segment has no step: no time is counted across a gap.
        if not step or not previous or not value then return end
        local threshold = args.threshold
        local before, after = previous > threshold, value > threshold
        if before and after then
            state.total += step
        elseif before ~= after then
            local crossing = (threshold - previous) / (value - previous)
            state.total += step * (if after then 1 - crossing else crossing)
        end
    end,
    -- The result must not change the state: live laps feed only new samples, and the result is
    -- asked for again after them.
    result = function(state)
        if state.samples == 0 then return nil end
        return state.total
    end,
}
)luau";

// In clamp the order of the calls decides reversed limits: clamp(5, 10, 0) takes min first, giving
// 0, then max, giving 10, the low limit. The nil check comes first because math.min raises an
// error on nil.
inline constexpr std::string_view module_template =
    R"luau(-- Shared functions for other scripts. Scripts load this file with require("@lib/helpers");
-- elsewhere a module is required by a relative path such as "./helpers". A module runs once per
-- script that requires it.
local helpers = {}

-- The value limited to low..high (low when the two are the wrong way round); an absent value
-- passes through.
function helpers.clamp(value, low, high)
    if value == nil then return nil end
    return math.max(low, math.min(high, value))
end

return helpers
)luau";

}  // namespace kelvanor::desk
