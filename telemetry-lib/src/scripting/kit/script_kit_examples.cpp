/*
 * Holds the texts of the example scripts, the filter module they share and the Luau configuration,
 * which script_kit.cpp lists by path and writes to disk as they stand. The scripts follow one
 * pattern: init builds the state, on_sample updates it, and results leave through emit or, for
 * aggregations, through result. An edit to any text, even to a comment inside it, changes the
 * kit's version, and the next install replaces the copies users have not edited. Each literal
 * starts right after its opening parenthesis so that the installed file has no blank first line.
 */
#include "scripting/kit/script_kit_files.hpp"

// The example scripts and module of the kit. They are validated against
// synthetic telemetry by the tests, so each one runs as written.
namespace kelvanor::telemetry::scripting::kit_detail {

// One push can yield several points or none, hence the loop. Points still held back are emitted by
// flush at a gap and at the end; without on_end the last ones would be lost. The unit is the
// product of the pedal's percent and the distance's metres.
const char* const kDistanceIntegral =
    R"kit(-- Throttle over distance: the pedal integrated along the distance travelled,
-- restarting at every lap.
return {
    kind = "math",
    name = "Throttle over distance",
    description = "Throttle integrated over distance travelled, per lap",
    unit = "% m",
    inputs = {
        { name = "pedal", kind = "channel", unit = "%", default = { predefined = "throttle" } },
    },
    init = function()
        return { integral = calculus.integral("distance_traveled", "lap") }
    end,
    on_sample = function(state, sample, emit)
        for _, point in state.integral:push(sample, sample.channels.pedal) do
            emit(point)
        end
    end,
    on_gap = function(state, gap, emit)
        for _, point in state.integral:flush() do
            emit(point)
        end
    end,
    on_end = function(state, context, emit)
        for _, point in state.integral:flush() do
            emit(point)
        end
    end,
}
)kit";

// Declares no inputs, so nothing has to be bound before it runs. It keeps the push and flush
// pattern of kDistanceIntegral, and the unit follows from metres per second divided by seconds.
const char* const kPredefinedAcceleration =
    R"kit(-- Speed derivative: the rate of change of the outing's speed, read through
-- sample.predefined without binding an input.
return {
    kind = "math",
    name = "Speed derivative",
    description = "Rate of change of the predefined speed",
    unit = "m/s^2",
    init = function()
        return { derivative = calculus.derivative("time") }
    end,
    on_sample = function(state, sample, emit)
        for _, point in state.derivative:push(sample, sample.predefined.speed) do
            emit(point)
        end
    end,
    on_gap = function(state, gap, emit)
        for _, point in state.derivative:flush() do
            emit(point)
        end
    end,
    on_end = function(state, context, emit)
        for _, point in state.derivative:flush() do
            emit(point)
        end
    end,
}
)kit";

// A set state.start marks an open interval, so start and peak must be set and cleared together.
// With threshold 1 and values 0.5, 2, 3, 0.8 at times 0, 1, 2, 3, the interval opens at 1 and
// closes at 3 with peak 3. The end is the time of the first sample that is not above the
// threshold, and a missing value closes the interval too. A value equal to the threshold does not
// open one.
const char* const kThresholdEvents =
    R"kit(-- Threshold Intervals: one event per completed excursion of the signal
-- above the threshold, with the peak value. Bind an oversteer metric or any
-- other signal; the script owns the whole interval policy.
return {
    kind = "events",
    name = "Threshold Intervals",
    description = "Completed intervals above a threshold, with peak value",
    inputs = {
        { name = "signal", kind = "channel" },
        { name = "threshold", kind = "number", default = 1 },
    },
    init = function(params)
        return { threshold = params.threshold }
    end,
    on_sample = function(state, sample, emit)
        local value = sample.channels.signal
        if value ~= nil and value > state.threshold then
            if state.start == nil then
                state.start = sample.time
                state.peak = value
            else
                state.peak = math.max(state.peak, value)
            end
        elseif state.start ~= nil then
            emit({
                timestamp = state.start,
                end_timestamp = sample.time,
                type = "analysis.threshold",
                value = { value = state.peak, unit = "" },
            })
            state.start = nil
            state.peak = nil
        end
    end,
    -- An interval still open at a gap or at the end is discarded. Change these
    -- two callbacks to emit unfinished intervals instead.
    on_gap = function(state, gap, emit)
        state.start = nil
        state.peak = nil
    end,
    on_end = function(state, context, emit) end,
}
)kit";

// Needs no init because nothing is carried between samples. The nil checks are required, since
// arithmetic on nil raises an error in Luau; a sample lacking either channel gets no point at all.
const char* const kChannelDifference =
    R"kit(-- Channel Difference: a minus b at every sample where both are present.
return {
    kind = "math",
    name = "Channel Difference",
    description = "The difference of two channels",
    unit = "",
    inputs = {
        { name = "a", kind = "channel" },
        { name = "b", kind = "channel" },
    },
    on_sample = function(state, sample, emit)
        local a, b = sample.channels.a, sample.channels.b
        if a ~= nil and b ~= nil then
            emit({ timestamp = sample.time, value = a - b })
        end
    end,
}
)kit";

// Both inputs must be in the same unit for the root to mean anything, and the result stays in that
// unit: 3 and 4 m/s^2 give 5 m/s^2, not a multiple of g. A sample lacking either value gets no
// point.
const char* const kCombinedG =
    R"kit(-- Combined G: the length of the lateral and longitudinal acceleration.
return {
    kind = "math",
    name = "Combined G",
    description = "Root of the sum of squares of lateral and longitudinal acceleration",
    unit = "m/s^2",
    inputs = {
        { name = "lat", kind = "channel", unit = "m/s^2" },
        { name = "lon", kind = "channel", unit = "m/s^2" },
    },
    on_sample = function(state, sample, emit)
        local lat, lon = sample.channels.lat, sample.channels.lon
        if lat ~= nil and lon ~= nil then
            emit({ timestamp = sample.time, value = math.sqrt(lat * lat + lon * lon) })
        end
    end,
}
)kit";

// The same pattern as kPredefinedAcceleration, but over a bound input without a default, so the
// user chooses the channel. A centred rate at one sample depends on the sample after it, which is
// why points can trail the pushes and the flushes are needed.
const char* const kBrakeAggression =
    R"kit(-- Brake Aggression: the centred rate of change of the brake pressure.
return {
    kind = "math",
    name = "Brake Aggression",
    description = "How fast the brake pressure changes",
    unit = "bar/s",
    inputs = {
        { name = "brake", kind = "channel", unit = "bar" },
    },
    init = function()
        return { rate = calculus.derivative("time") }
    end,
    on_sample = function(state, sample, emit)
        for _, point in state.rate:push(sample, sample.channels.brake) do
            emit(point)
        end
    end,
    on_gap = function(state, gap, emit)
        for _, point in state.rate:flush() do
            emit(point)
        end
    end,
    on_end = function(state, context, emit)
        for _, point in state.rate:flush() do
            emit(point)
        end
    end,
}
)kit";

// Shows how a number input reaches on_sample: init copies it from params into the state, which is
// handed to each later call. With the default, every sample yields 100.
const char* const kReferenceLine =
    R"kit(-- Reference Line: a constant at every sample, for a line on a plot.
return {
    kind = "math",
    name = "Reference Line",
    description = "A constant value",
    unit = "",
    inputs = {
        { name = "value", kind = "number", default = 100 },
    },
    init = function(params)
        return { value = params.value }
    end,
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = state.value })
    end,
}
)kit";

// A module rather than a script: it returns a table of functions and has no kind. Each lowpass
// call makes its own filter table, so several filters can run side by side. The first value passes
// unchanged; after that the step depends on the elapsed time, so uneven sampling is allowed for.
// With a time constant of 0.5 and 0.5 s between samples alpha is 0.5, and going from 10 to 20
// gives 15.
const char* const kFilters =
    R"kit(-- A first-order low-pass filter for scripts to require. A missing value
-- restarts the filter.
local filters = {}

function filters.lowpass(time_constant: number)
    return { time_constant = time_constant, value = nil, time = nil }
end

function filters.update(filter, time: number, value: number?): number?
    if value == nil then
        filter.value = nil
        filter.time = nil
        return nil
    end
    if filter.value == nil or filter.time == nil then
        filter.value = value
    else
        local dt = time - filter.time
        local alpha = dt / (filter.time_constant + dt)
        filter.value += alpha * (value - filter.value)
    end
    filter.time = time
    return filter.value
end

return filters
)kit";

// The require is relative, so this file and filters.luau must stay in the same folder in the table
// of script_kit.cpp. The minimum of 0.01 keeps the filter's divisor above zero even when two
// samples share a time. A missing speed still emits a point, with a nil value. At a gap the nil
// value resets the filter, and the time 0 passed with it is not used.
const char* const kSmoothedSpeed =
    R"kit(-- Smoothed Speed: the speed through the low-pass filter of ./filters.
local filters = require("./filters")

return {
    kind = "math",
    name = "Smoothed Speed",
    description = "Speed through a first-order low-pass filter",
    unit = "m/s",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
        { name = "time_constant", kind = "number", default = 0.5, min = 0.01, max = 10 },
    },
    init = function(params)
        return { filter = filters.lowpass(params.time_constant) }
    end,
    on_sample = function(state, sample, emit)
        local value = filters.update(state.filter, sample.time, sample.channels.speed)
        emit({ timestamp = sample.time, value = value })
    end,
    on_gap = function(state)
        filters.update(state.filter, 0, nil)
    end,
}
)kit";

// Works on the interval between the previous sample and this one, so the first sample adds
// nothing. On a crossing it adds the share of dt spent above: with threshold 1, values 0 then 4
// and dt 2, the share is (4 - 1) / (4 - 0) = 0.75, which adds 1.5 s. The divisor cannot be zero
// there, because just one end is above the threshold. Two ends equal to the threshold add nothing.
const char* const kTimeAboveThreshold =
    R"kit(-- Time Above: seconds the channel spends above the threshold, with the
-- crossings interpolated between samples.
return {
    kind = "aggregation",
    name = "Time Above",
    description = "Seconds above the threshold, interpolating crossings",
    unit = "s",
    inputs = {
        { name = "threshold", kind = "number", unit = "channel", default = 0.95,
          description = "Threshold in the aggregated channel's unit" },
    },
    init = function()
        return { seconds = 0 }
    end,
    on_sample = function(state, sample, inputs)
        local previous, dt = sample.previous, sample.dt
        if previous == nil or dt == nil then
            return
        end
        local t = inputs.threshold
        local a, b = previous, sample.value
        if a > t and b > t then
            state.seconds += dt
        elseif (a > t) ~= (b > t) then
            local above = if a > t then (a - t) / (a - b) else (b - t) / (b - a)
            state.seconds += dt * above
        end
    end,
    result = function(state)
        return state.seconds
    end,
}
)kit";

// Weighting by dt keeps densely sampled stretches from dominating. Each interval adds the mean of
// its two squared ends times dt: 3 then 4 over 2 s adds 25, and the result is the root of 25 / 2,
// about 3.54. Without any interval the duration is 0 and the result is nil, not a division by
// zero.
const char* const kRms = R"kit(-- RMS: the time-weighted root mean square of the channel.
return {
    kind = "aggregation",
    name = "RMS",
    description = "Time-weighted root mean square",
    unit = "value",
    init = function()
        return { area = 0, duration = 0 }
    end,
    on_sample = function(state, sample)
        if sample.previous ~= nil and sample.dt ~= nil then
            local a, b = sample.previous, sample.value
            state.area += (a * a + b * b) * 0.5 * sample.dt
            state.duration += sample.dt
        end
    end,
    result = function(state)
        if state.duration <= 0 then
            return nil
        end
        return math.sqrt(state.area / state.duration)
    end,
}
)kit";

// The brake at the later sample decides for the whole interval; unlike kTimeAboveThreshold,
// crossings are not interpolated. Values 10 then 20 over 2 s add an area of 30, for a mean of 15.
// Area and duration must grow together, so intervals without braking or without a brake value add
// to neither. If none qualified, the result is nil.
const char* const kSpeedWhileBraking =
    R"kit(-- Mean While Braking: the time-weighted mean of the channel while the brake
-- is above the threshold.
return {
    kind = "aggregation",
    name = "Mean While Braking",
    description = "Time-weighted mean while braking",
    unit = "value",
    inputs = {
        { name = "brake", kind = "channel", default = { predefined = "brake" } },
        { name = "threshold", kind = "number", default = 0.05 },
    },
    init = function()
        return { area = 0, duration = 0 }
    end,
    on_sample = function(state, sample, inputs)
        local brake = sample.channels.brake
        if sample.previous == nil or sample.dt == nil or brake == nil then
            return
        end
        if brake > inputs.threshold then
            state.area += (sample.previous + sample.value) * 0.5 * sample.dt
            state.duration += sample.dt
        end
    end,
    result = function(state)
        if state.duration <= 0 then
            return nil
        end
        return state.area / state.duration
    end,
}
)kit";

// Installed at the root of the kit folder, because Luau resolves an alias against the folder of
// the configuration file: a require of @lib/name looks in lib beside it.
const char* const kLuauRc = R"kit({
    "languageMode": "nonstrict",
    "aliases": {
        "lib": "./lib"
    }
}
)kit";

}  // namespace kelvanor::telemetry::scripting::kit_detail
