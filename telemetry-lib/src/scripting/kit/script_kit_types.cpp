/*
 * Carries the Luau declarations that let an editor complete and check scripts, as one raw string
 * constant. The declarations build on one another: the calculus functions return a
 * StreamingCalculus that is fed Sample tables and hands back MathValue tables, which a math script
 * passes to its emit callback. The three spec types at the end describe the table a script returns
 * and tie its callbacks to the sample, gap and lap types above them. Nothing in this C++ code
 * checks the text, so a mistake in it shows up only in a tool that reads the declarations.
 */
#include "scripting/kit/script_kit_files.hpp"

// The type definitions that editors read for completion of the script API.
namespace kelvanor::telemetry::scripting::kit_detail {

// The spec types are told apart by the literal type of `kind`. It is optional only in MathSpec, so
// a table without `kind` can match no other spec. All three require on_sample, and AggregationSpec
// also requires result, because it has no emit callback to deliver its number through. EventSpec
// has no unit of its own, since each EventValue carries one. A question mark means the value may
// be nil; for channels and `dt` that is how a gap reaches a script, so the checker makes authors
// handle nil before doing arithmetic.
const char* const kTypeDefinitions =
    R"kit(-- Type definitions of the Kelvanor script API, for the Luau language server.
-- Percentages are fractions from 0 to 1. A declared unit checks that an input
-- is compatible; values are never rescaled to it.

declare class Series
    -- Sample k (counted from 1), nil for a gap or outside the series.
    function __index(self, k: number): number?
    function __len(self): number
    function __add(self, other: Series | number): Series
    function __sub(self, other: Series | number): Series
    function __mul(self, other: Series | number): Series
    function __div(self, other: Series | number): Series
    function __mod(self, other: Series | number): Series
    function __pow(self, other: Series | number): Series
    function __unm(self): Series
    -- Rate of change along the timestamps, or along another series' values.
    function derivative(self, coordinate: Series?): Series
    -- Cumulative trapezoidal integral from 0, never bridging a gap.
    function integrate(self, coordinate: Series?): Series
    -- Zero-phase Gaussian smoothing; 0 lightest, 1 heaviest.
    function smooth(self, amount: number): Series
    function abs(self): Series
    function sqrt(self): Series
    function pow(self, exponent: number): Series
    function clamp(self, lo: number, hi: number): Series
    function min(self, other: Series | number): Series
    function max(self, other: Series | number): Series
    -- 1 where the sample is greater than the operand, else 0.
    function threshold(self, other: Series | number): Series
    function fill(self, value: number): Series
    -- f(value, index, time) for every sample; nil makes a gap.
    function map(self, f: (number?, number, number?) -> number?): Series
    function time(self): Series
    function mean(self): number?
    function minimum(self): number?
    function maximum(self): number?
    function first(self): number?
    function last(self): number?
end

-- A series of values and optional timestamps (0, 1, 2, ... when omitted).
declare function series(values: { number? }, time: { number? }?): Series

export type ChannelDefault = { predefined: string } | { channel: string, system: string? }

export type ScriptInput = {
    name: string,
    kind: "channel" | "number",
    description: string?,
    unit: string?,
    optional: boolean?,
    default: (ChannelDefault | number)?,
    min: number?,
    max: number?,
    setting: string?,
}

export type Predefined = {
    speed: number?, heading: number?, time: number?, latitude: number?, longitude: number?,
    distance: number?, throttle: number?, brake: number?, clutch: number?, gear: number?,
    rpm: number?, steering_angle: number?, lateral_g: number?, longitudinal_g: number?,
    vertical_g: number?, yaw_rate: number?, distance_traveled: number?, track_distance: number?,
    delta_t: number?, time_gain: number?, lateral_offset: number?, elapsed_time: number?,
    computed_lateral_g: number?, computed_longitudinal_g: number?, horizontal_g: number?,
    computed_yaw_rate: number?,
}

export type Sample = {
    time: number,
    unix_time: number?,
    -- Seconds since the previous sample; nil for the first sample after a gap.
    dt: number?,
    channels: { [string]: number? },
    predefined: Predefined,
    distance_traveled: number?,
    track_distance: number?,
    lap_start_time: number?,
    lap_boundary_verified: boolean?,
    track_length: number?,
    lap: number?,
    lap_time: number?,
}

export type Gap = { before: number?, after: number?, reason: string }
export type LapBoundary = { previous: number?, lap: number?, time: number }
export type EndContext = { time: number }
export type MathValue = { timestamp: number, value: number? }

declare class StreamingCalculus
    -- Feeds one sample; returns the results that became final.
    function push(self, sample: Sample, value: number?): { MathValue }
    -- Ends the current run (call it from on_gap and on_end).
    function flush(self): { MathValue }
    function reset(self): ()
end

declare calculus: {
    derivative: (axis: ("time" | "distance_traveled" | "track_distance")?) -> StreamingCalculus,
    integral: (axis: ("time" | "distance_traveled" | "track_distance")?,
        scope: ("lap" | "outing")?) -> StreamingCalculus,
}

export type EventValue = { value: number, unit: string }
export type TelemetryEvent = {
    timestamp: number,
    end_timestamp: number?,
    type: string,
    value: EventValue?,
    text: string?,
}

export type MathSpec = {
    kind: "math"?,
    name: string,
    description: string?,
    unit: string?,
    inputs: { ScriptInput }?,
    init: ((params: { [string]: number }) -> any)?,
    on_lap: ((state: any, lap: LapBoundary, emit: (MathValue) -> ()) -> ())?,
    on_sample: (state: any, sample: Sample, emit: (MathValue) -> ()) -> (),
    on_gap: ((state: any, gap: Gap, emit: (MathValue) -> ()) -> ())?,
    on_end: ((state: any, context: EndContext, emit: (MathValue) -> ()) -> ())?,
}

export type EventSpec = {
    kind: "events",
    name: string,
    description: string?,
    inputs: { ScriptInput }?,
    init: ((params: { [string]: number }) -> any)?,
    on_lap: ((state: any, lap: LapBoundary, emit: (TelemetryEvent) -> ()) -> ())?,
    on_sample: (state: any, sample: Sample, emit: (TelemetryEvent) -> ()) -> (),
    on_gap: ((state: any, gap: Gap, emit: (TelemetryEvent) -> ()) -> ())?,
    on_end: ((state: any, context: EndContext, emit: (TelemetryEvent) -> ()) -> ())?,
}

export type AggregationSample = {
    time: number,
    value: number,
    -- nil for the first sample of a range and the first after a gap.
    dt: number?,
    previous: number?,
    channels: { [string]: number? }?,
}
export type AggregationGap = { before: number, after: number }
export type AggregationArgs = { [string]: number }
export type AggregationInput = ScriptInput

export type AggregationSpec = {
    kind: "aggregation",
    name: string,
    description: string?,
    -- "value", "value*s", "s" or "none".
    unit: string?,
    inputs: { AggregationInput }?,
    init: ((inputs: AggregationArgs) -> any)?,
    on_sample: (state: any, sample: AggregationSample, inputs: AggregationArgs) -> (),
    on_gap: ((state: any, gap: AggregationGap, inputs: AggregationArgs) -> ())?,
    -- The state is read-only here; return a number or nil.
    result: (state: any, inputs: AggregationArgs) -> number?,
}
)kit";

}  // namespace kelvanor::telemetry::scripting::kit_detail
