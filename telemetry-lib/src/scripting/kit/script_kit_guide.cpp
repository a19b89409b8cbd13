/*
 * Holds the Markdown guide for script authors as one string constant. The text is a raw string
 * literal, so line breaks, quotes and backslashes reach the reader exactly as typed here. It puts
 * into prose what the type definitions of the script API give as signatures: the three script
 * kinds, their callbacks, gaps and units. The two texts describe one API and have to change
 * together, or an author's editor will disagree with the guide.
 */
#include "scripting/kit/script_kit_files.hpp"

// The guide installed beside the examples.
namespace kelvanor::telemetry::scripting::kit_detail {

// Everything between the two kit delimiters is shown to users, so a C++ comment placed inside
// would become part of the guide. The text starts right after the opening bracket, which keeps a
// blank line off its top. The paragraph on units, in numbers: a speed of 50 m/s is emitted as 50
// and shown as 180 km/h, while emitting 50 * 3.6 = 180 would be taken as 180 m/s and shown as 648
// km/h.
const char* const kGuide = R"kit(# Kelvanor scripts

This folder is your script library. Scripts are Luau files; the `examples`
folder holds a working script of each kind, and `kelvanor.d.luau` gives an
editor with the Luau language server completion for the whole API.

## Scripts and their kinds

A script returns a declaration table. `kind` is "math" (a channel computed
sample by sample), "events" (intervals and marks on the timeline) or
"aggregation" (one number for a lap, a stint or a selection). Every script
has a `name`; a `description` and a `unit` are shown in the program.

## Inputs and state

`inputs` lists what the script reads: channels (`kind = "channel"`) and
numbers (`kind = "number"`, with `default`, `min` and `max`). `init(params)`
receives the number inputs and returns the state table that every later
callback receives. Keep everything the script remembers in that state.

## Script settings

A number input may name a `setting`; its value then comes from the script
settings of the program, so several scripts can share one number.

## Recorded inputs and gaps

A channel value is nil where the recording has no sample. `sample.dt` is nil
for the first sample after a gap, and `on_gap(state, gap, emit)` is called
for every discontinuity. Scripts run under a memory and a time limit; a
script that runs too long is stopped.

## Emitting math values

`emit({ timestamp = sample.time, value = x })` gives the channel its value at
an input sample; a nil value leaves a gap. Emitted values are canonical, like
the values the script reads (m/s, metres, seconds, bar, 0 to 1 fractions): the
declared `unit` names the kind of the result and the unit it is shown in, and
the program converts the emitted value into it. A channel with `unit = "km/h"`
emits `sample.channels.speed` unchanged, in m/s, and shows it in km/h;
emitting `speed * 3.6` would show a speed 3.6 times too high.
`sample.predefined` reads the outing's known channels (speed, throttle,
delta_t, ...) without declaring an input. Percentages are fractions from 0
to 1. `calculus.derivative(axis)` and `calculus.integral(axis, scope)`
differentiate and integrate as samples arrive: push every sample, emit what
`push` returns, and `flush` in `on_gap` and `on_end`. `series(values, time)` builds a `Series` for whole-window
arithmetic, smoothing, derivatives and integrals.

## Emitting events

An events script emits `{ timestamp, end_timestamp, type, value, text }`
tables. An event may not end after the latest sample seen so far.

## Aggregation scripts

`on_sample(state, sample, inputs)` sees each sample with `dt` and `previous`;
`on_gap` marks missing values; `result(state, inputs)` returns the number or
nil and must not change the state. Ranges may be fed in parts and `result`
read many times, so all progress belongs in the state.

## Library modules

Files under `lib/` (and files that return something other than a
declaration) are modules. `require("lib/name")` or `require("./name")` loads
one; each module runs once per script and cycles are refused.

## Validation and editor support

The editor's Validate command compiles a script, reads its declaration and
runs it against synthetic telemetry, then lists errors and warnings with
their lines. `.luaurc` configures the language server for this folder.
)kit";

}  // namespace kelvanor::telemetry::scripting::kit_detail
