-- Kelvanor math channel API definitions for luau-lsp.
-- Add this file to the editor setting "luau-lsp.types.definitionFiles" so that
-- the language server knows the script globals and callback types; see README.md
-- for the script model and the callbacks that the host calls.

-- Library modules: every file of the library's top-level lib folder is a module,
-- loaded with require("@lib/name"); require("./name") and require("../folder/name")
-- load files relative to the requiring file, and a folder loads its init.luau.
-- Requires are string literals resolved when the library is read; a module runs
-- once per script instance. The SDK's .luaurc file defines the "lib" alias.

-- Percentages are fractions: 0.2 = 20%, 1 = 100%. unit="%" checks that a binding
-- is compatible without rescaling it. Pressure pedals use bar.

-- A Series holds samples that share the lap's irregular timestamps. Gaps are nil;
-- any operation involving a gap gives a gap at that sample, and non-finite results
-- such as NaN or a division by zero become gaps.

declare class Series
    -- Sample by 1-based index; out-of-range indices and gaps give nil.
    function __index(self, index: number): number?
    -- Time derivative with a gap-aware 3-point scheme; changes the unit (m to m/s).
    function derivative(self, coordinate: Series?): Series
    -- Cumulative trapezoidal time integral; changes the unit (m/s to m).
    function integrate(self, coordinate: Series?): Series
    -- Zero-phase Gaussian smoothing; amount 0 (lightest) to 1 (heaviest).
    function smooth(self, amount: number): Series
    function abs(self): Series
    function sqrt(self): Series
    function pow(self, exponent: number): Series
    function clamp(self, lo: number, hi: number): Series
    -- Element-wise minimum or maximum.
    function min(self, other: Series | number): Series
    function max(self, other: Series | number): Series
    -- 1 where the sample is greater than the operand, else 0.
    function threshold(self, other: Series | number): Series
    -- Constant series of the same length; every sample gets the value, gaps included.
    function fill(self, value: number): Series
    -- Per-sample escape hatch, slower than the vector operations; nil emits a gap.
    function map(self, f: (value: number?, index: number, time: number?) -> number?): Series
    -- Sample timestamps, seconds since lap start.
    function time(self): Series
    -- Reductions over non-gap samples; nil when every sample is a gap.
    function mean(self): number?
    function minimum(self): number?
    function maximum(self): number?
    function first(self): number?
    function last(self): number?
    function __add(self, other: Series | number): Series
    function __sub(self, other: Series | number): Series
    function __mul(self, other: Series | number): Series
    function __div(self, other: Series | number): Series
    function __mod(self, other: Series | number): Series
    function __pow(self, other: Series | number): Series
    function __unm(self): Series
    -- Sample count.
    function __len(self): number
end

-- Builds a series for experiments and tests; timestamps default to 0, 1, 2, ... seconds.
declare function series(values: { number? }, time: { number? }?): Series

-- Stateful derivative or integral helper made by calculus.derivative or calculus.integral.
declare class StreamingCalculus
    function push(self, sample: Sample, value: number?): { MathValue }
    function flush(self): { MathValue }
    function reset(self): ()
end

-- Factory of calculus helpers. axis: "time" (default), "distance_traveled" or
-- "track_distance"; scope: "lap" (default) or "outing".
declare calculus: {
    derivative: (axis: ("time" | "distance_traveled" | "track_distance")?) -> StreamingCalculus,
    integral: (
        axis: ("time" | "distance_traveled" | "track_distance")?,
        scope: ("lap" | "outing")?
    ) -> StreamingCalculus,
}

-- Inputs use the same aliases for every sample.
type ChannelDefault = { predefined: string } | { channel: string, system: string? }

type ScriptInput = {
    name: string,
    kind: "channel" | "number",
    -- On a channel input, unit filters compatible channels. On a number input it is
    -- the unit of default, min and max; the user may enter any unit of the same kind,
    -- and the script receives canonical values.
    unit: string?,
    description: string?,
    default: (number | ChannelDefault)?,
    optional: boolean?,
    min: number?,
    max: number?,
    -- Names the script setting that supplies the value (page override, else global);
    -- required without default.
    setting: string?,
}

type Predefined = {
    speed: number?,
    heading: number?,
    time: number?,
    latitude: number?,
    longitude: number?,
    distance: number?,
    throttle: number?,
    brake: number?,
    clutch: number?,
    gear: number?,
    rpm: number?,
    steering_angle: number?,
    lateral_g: number?,
    longitudinal_g: number?,
    vertical_g: number?,
    yaw_rate: number?,
    distance_traveled: number?,
    track_distance: number?,
    delta_t: number?,
    time_gain: number?,
    lateral_offset: number?,
    computed_lateral_g: number?,
    computed_longitudinal_g: number?,
    horizontal_g: number?,
    computed_yaw_rate: number?,
    elapsed_time: number?,
}

-- time and emitted timestamps are outing seconds; unix_time is optional UTC Unix seconds.
type Sample = {
    time: number,
    unix_time: number?,
    dt: number?,
    channels: { [string]: number? },
    predefined: Predefined,
    lap: number?,
    lap_time: number?,
    lap_start_time: number?,
    lap_boundary_verified: boolean,
    distance_traveled: number?,
    track_distance: number?,
    track_length: number?,
}

type Gap = {
    before: number?,
    after: number?,
    reason: string,
}

type LapBoundary = {
    time: number,
    previous: number?,
    lap: number?,
}

type EndContext = {
    time: number?,
}

type MathValue = {
    timestamp: number,
    value: number?,
}

type EventValue = {
    value: number,
    unit: string,
}

type TelemetryEvent = {
    timestamp: number,
    end_timestamp: number?,
    type: string,
    text: string?,
    value: EventValue?,
}

type MathSpec = {
    kind: "math"?,
    name: string,
    description: string?,
    unit: string?,
    inputs: { ScriptInput }?,
    init: ((params: { [string]: number }) -> any)?,
    on_sample: (state: any, sample: Sample, emit: (value: MathValue) -> ()) -> (),
    on_gap: ((state: any, gap: Gap, emit: (value: MathValue) -> ()) -> ())?,
    on_lap: ((state: any, boundary: LapBoundary, emit: (value: MathValue) -> ()) -> ())?,
    on_end: ((state: any, context: EndContext, emit: (value: MathValue) -> ()) -> ())?,
}

type EventSpec = {
    kind: "events",
    name: string,
    description: string?,
    inputs: { ScriptInput }?,
    init: ((params: { [string]: number }) -> any)?,
    on_sample: (state: any, sample: Sample, emit: (event: TelemetryEvent) -> ()) -> (),
    on_gap: ((state: any, gap: Gap, emit: (event: TelemetryEvent) -> ()) -> ())?,
    on_lap: ((state: any, boundary: LapBoundary, emit: (event: TelemetryEvent) -> ()) -> ())?,
    on_end: ((state: any, context: EndContext, emit: (event: TelemetryEvent) -> ()) -> ())?,
}

-- Aggregation scripts: init creates a range's state; on_sample receives the range's
-- valid samples in time order, in canonical units; on_gap separates continuous
-- segments; result reads the value for the samples so far. Live ranges are fed
-- incrementally. dt and previous belong to the current segment and are nil at its
-- first sample. channels holds the declared channel inputs at the sample's time in
-- canonical units, nil where missing, and is present only when the script declares
-- channel inputs.
type AggregationSample = {
    time: number,
    value: number,
    dt: number?,
    previous: number?,
    channels: { [string]: number? },
}

-- Times of the last sample before and the first sample after the gap.
type AggregationGap = {
    before: number,
    after: number,
}

type AggregationArgs = { [string]: number }

-- Channel inputs are other channels of the outing, bound where the aggregation is
-- chosen or resolved from their default for each outing.
type AggregationInput = {
    name: string,
    kind: "number" | "channel",
    unit: string?,
    description: string?,
    default: (number | ChannelDefault)?,
    optional: boolean?,
    min: number?,
    max: number?,
    setting: string?,
}

type AggregationSpec = {
    kind: "aggregation",
    name: string,
    description: string?,
    -- "value" is the default: the channel's unit; "value*s" a time integral;
    -- "s" a duration; "none" dimensionless.
    unit: ("value" | "value*s" | "s" | "none")?,
    inputs: { AggregationInput }?,
    init: ((args: AggregationArgs) -> any)?,
    on_sample: (state: any, sample: AggregationSample, args: AggregationArgs) -> (),
    on_gap: ((state: any, gap: AggregationGap, args: AggregationArgs) -> ())?,
    -- Must not change the state; its top-level fields are read-only during the call.
    result: (state: any, args: AggregationArgs) -> number?,
}
