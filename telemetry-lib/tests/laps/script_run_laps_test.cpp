// Per-outing script runs over the laps of a circuit outing: reference lap
// inputs, predefined lookups by lap, event scripts over given laps with
// reference offsets, and the events the outing keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "laps/circuit_fixture.hpp"
#include "script_runtime/fake_outing.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

struct Circuit {
    FileHandle file;
    std::vector<LapPtr> laps;
};

// An out-lap, a 60 s lap, then 55 s laps.
Circuit circuit_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(65.0, 60.0).drive(130.0, 55.0);
    Circuit circuit{builder.build(), {}};
    auto track = telemetry::testing::make_circuit_track(CircuitSpec{});
    for (Lap& lap : LapDetector::from_track(circuit.file, track).detect_all_laps())
        circuit.laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    return circuit;
}

ExecutionLaps against_lap(const Circuit& circuit, std::size_t reference) {
    ExecutionLaps laps;
    laps.laps = circuit.laps;
    laps.reference.reference_lap = LapHandle{LapHandleKind::Lap, circuit.laps[reference]};
    laps.axis = LapAxis::Distance;
    return laps;
}

std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> run(const std::string& source,
                                                                       const FileHandle& file,
                                                                       const ExecutionLaps& laps) {
    OutingRunRequest request;
    request.source = source;
    request.name = "run";
    FileOutingView view(*file);
    return execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>(false),
                                    laps);
}

std::optional<double> value_at_row(const OutingRunOutput& output, const TelemetryFile& file,
                                   std::size_t row) {
    auto value = RunOutputCursor(output).at(file.time_at_sample(row));
    auto* present = std::get_if<std::optional<double>>(&value);
    return present ? *present : std::nullopt;
}

constexpr const char* kDeltaInput = R"luau(
return { name = "delta", kind = "math",
    inputs = { { name = "dt", kind = "channel", default = { predefined = "delta_t" } } },
    on_sample = function(state, sample, emit)
        emit { timestamp = sample.time, value = sample.channels.dt }
    end }
)luau";

constexpr const char* kPredefinedDelta = R"luau(
return { name = "predefined delta", kind = "math",
    on_sample = function(state, sample, emit)
        local p = sample.predefined
        assert(p.foo == nil, "unknown names read nil")
        assert(p.time == sample.time, "time is the sample's")
        emit { timestamp = sample.time, value = p.delta_t }
    end }
)luau";

// A math script sees the delta time of each row within its lap, whether it
// binds it as an input or reads it from sample.predefined: the same values
// the reference context gives the outing's rows.
TEST(ScriptRunLaps, DeltaTimeReachesTheScriptLapByLap) {
    Circuit circuit = circuit_outing();
    ASSERT_GE(circuit.laps.size(), 3u);
    LapReferenceContext context(LapHandle{LapHandleKind::Lap, circuit.laps[1]}, LapAxis::Distance,
                                circuit.laps);
    FileOutingView view(*circuit.file);
    Column expected = context.delta_t(view);
    const Lap& faster = *circuit.laps[2];
    auto first = static_cast<std::size_t>(std::ceil(faster.start));
    ASSERT_TRUE(expected[first + 300]);
    ASSERT_LT(*expected[first + 300], -1.0);
    for (const char* source : {kDeltaInput, kPredefinedDelta}) {
        auto output = run(source, circuit.file, against_lap(circuit, 1));
        ASSERT_TRUE(output) << output.error().fmt();
        for (std::size_t row = first; row < first + 500; row += 25) {
            auto got = value_at_row(**output, *circuit.file, row);
            ASSERT_TRUE(got) << row;
            EXPECT_NEAR(*got, *expected[row], 1e-9) << row;
        }
    }
}

// An outing view without stored parts has no laps to compare: its rows see
// no delta time, and nothing fails.
TEST(ScriptRunLaps, AnOutingWithoutStoredPartsSeesNoDelta) {
    Circuit circuit = circuit_outing();
    testing::FakeOuting outing;
    outing.time_column = {0.0, 0.1, 0.2, 0.3};
    OutingRunRequest request;
    request.source = kDeltaInput;
    request.name = "fake";
    auto output = execute_script_on_outing(
        request, outing, std::make_shared<std::atomic<bool>>(false), against_lap(circuit, 1));
    ASSERT_TRUE(output) << output.error().fmt();
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_EQ((*output)->slots.value(row), std::nullopt) << row;
}

TEST(ScriptRunLaps, WithoutAReferenceTheDeltaTimeIsRefusedOrNil) {
    Circuit circuit = circuit_outing();
    ExecutionLaps no_reference;
    no_reference.laps = circuit.laps;
    auto required = run(kDeltaInput, circuit.file, no_reference);
    ASSERT_FALSE(required);
    EXPECT_EQ(required.error().message, "dt: A reference lap is required");

    auto predefined = run(kPredefinedDelta, circuit.file, no_reference);
    ASSERT_TRUE(predefined) << predefined.error().fmt();
    for (std::size_t row = 0; row < circuit.file->sample_count(); row += 97)
        EXPECT_FALSE(value_at_row(**predefined, *circuit.file, row)) << row;
}

// One event per lap with its delta time at the lap's first row: an events
// script runs over the laps it is given, each compared with the reference
// shifted by that lap's offset.
constexpr const char* kLapDeltas = R"luau(
return { name = "lap deltas", kind = "events",
    inputs = { { name = "dt", kind = "channel", default = { predefined = "delta_t" } } },
    on_lap = function(state, lap, emit) state.pending = true end,
    on_sample = function(state, sample, emit)
        if state.pending and sample.lap and sample.channels.dt then
            state.pending = false
            emit { timestamp = sample.time, type = "lap", text = tostring(sample.lap),
                   value = { value = sample.channels.dt + 0, unit = "s" } }
        end
    end }
)luau";

TEST(ScriptRunLaps, EventScriptRunsOverTheGivenLapsWithTheirOffsets) {
    Circuit circuit = circuit_outing();
    // The reference is the first 55 s lap; the next laps drive level with it
    // unless the reference is moved back along the distance by their offset.
    ExecutionLaps laps = against_lap(circuit, 2);
    laps.reference.offsets = {0.0, 0.0, 0.0, 20.0};
    laps.reference.default_offset = 5.0;
    auto output = run(kLapDeltas, circuit.file, laps);
    ASSERT_TRUE(output) << output.error().fmt();
    const auto& events = (*output)->events;
    std::map<std::string, double> by_lap;
    for (const auto& event : events)
        by_lap[*event.text] = event.value->value;
    ASSERT_GE(by_lap.size(), 5u);
    const double metres_per_second = 2.0 * M_PI * 400.0 / 55.0;
    EXPECT_NEAR(by_lap["3"], 0.0, 1e-6);
    EXPECT_NEAR(by_lap["4"], 20.0 / metres_per_second, 0.01);
    EXPECT_NEAR(by_lap["5"], 5.0 / metres_per_second, 0.01);

    // The outing keeps them; a run that gives one of their identities to
    // another event is refused.
    EXPECT_EQ(circuit.file->events().size(), events.size());
    auto conflicting = run(R"luau(
return { name = "other", kind = "events",
    on_sample = function(state, sample, emit)
        if not state.done then state.done = true; emit { timestamp = sample.time, type = "x" } end
    end }
)luau",
                           circuit.file, laps);
    ASSERT_FALSE(conflicting);
    EXPECT_EQ(conflicting.error().message, "conflicting event identity run:0");
}

// A bounded pass pays for its calculated inputs out of its allowance, and
// reads its recorded inputs a window at a time with the same values.
TEST(ScriptRunLaps, BoundedPassChargesLapSeriesAndReadsWindows) {
    Circuit circuit = circuit_outing();
    constexpr const char* kSpeedAndDelta = R"luau(
return { name = "both", kind = "math",
    inputs = { { name = "dt", kind = "channel", default = { predefined = "delta_t" } },
               { name = "v", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit)
        emit { timestamp = sample.time, value = (sample.channels.v or 0) + (sample.channels.dt or 0) }
    end }
)luau";
    OutingRunRequest request;
    request.source = kSpeedAndDelta;
    request.name = "bounded";
    FileOutingView view(*circuit.file);
    auto in_future = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    ExecutionLaps laps = against_lap(circuit, 1);
    const std::uint64_t base = 8192 + 2 * 16384;
    // The out-lap's series (about 50 rows) fits in 1 KiB; the next lap's not.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto tight = ScriptRun::prepare(request, cancel);
    ASSERT_TRUE(tight);
    auto refused = tight->execute(view, true, std::nullopt, {in_future, base + 1024}, laps);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().fmt(), "script exceeded the native calculated input storage limit");
    EXPECT_GT(tight->delivered_rows(), 0u);

    // Read through sample.predefined, the refusal is the script's error, which
    // it may catch.
    OutingRunRequest looking = request;
    looking.source = R"luau(
return { name = "looking", kind = "math",
    on_sample = function(state, sample, emit)
        local ok, err = pcall(function() return sample.predefined.delta_t end)
        emit { timestamp = sample.time, value = ok and 1 or 0 }
        if not ok then error("caught: " .. tostring(err)) end
    end }
)luau";
    auto lookup = ScriptRun::prepare(looking, cancel);
    ASSERT_TRUE(lookup);
    auto caught = lookup->execute(view, true, std::nullopt, {in_future, 8192 + 1024}, laps);
    ASSERT_FALSE(caught);
    const std::string text = caught.error().fmt();
    EXPECT_EQ(text.rfind("runtime error (line 6): ", 0), 0u) << text;
    EXPECT_NE(text.find(":4: script exceeded the native calculated input storage limit"),
              std::string::npos)
        << text;

    auto roomy = ScriptRun::prepare(request, cancel);
    auto unbounded = ScriptRun::prepare(request, cancel);
    ASSERT_TRUE(roomy && unbounded);
    auto bounded_output = roomy->execute(view, true, std::nullopt, {in_future, base + 65536}, laps);
    auto unbounded_output = unbounded->execute(view, true, std::nullopt, {}, laps);
    ASSERT_TRUE(bounded_output) << bounded_output.error().fmt();
    ASSERT_TRUE(unbounded_output) << unbounded_output.error().fmt();
    for (std::size_t row = 0; row < circuit.file->sample_count(); row += 101) {
        EXPECT_EQ(value_at_row(**bounded_output, *circuit.file, row),
                  value_at_row(**unbounded_output, *circuit.file, row))
            << row;
    }
    EXPECT_TRUE(value_at_row(**bounded_output, *circuit.file, 1500));
}

// Computed inputs reach a bounded pass a window at a time with the values an
// unbounded pass gives: channels the outing answers per row, channels derived
// from neighbouring rows, and smoothed ones, also of a reference channel.
TEST(ScriptRunLaps, BoundedPassReadsComputedInputsAsAnUnboundedOne) {
    Circuit circuit = circuit_outing();
    std::size_t rows = circuit.file->sample_count();
    ASSERT_GT(rows, 1024u);  // several windows
    struct Case {
        const char* name;
        Channel channel;
    };
    const Case cases[] = {
        {"distance travelled", ComputedChannel::DistanceTraveled},
        {"elapsed time", ComputedChannel::ElapsedTime},
        {"yaw rate", ComputedChannel::YawRate},
        {"horizontal g", ComputedChannel::HorizontalG},
        {"smoothed speed", MathChannel::smoothed(BaseChannel::Speed, 0.5)},
        {"smoothed delta time", MathChannel::smoothed(ComputedChannel::DeltaT, 0.3)},
    };
    FileOutingView view(*circuit.file);
    ExecutionLaps laps = against_lap(circuit, 1);
    auto in_future = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    for (const Case& c : cases) {
        OutingRunRequest request;
        request.source = R"luau(
return { name = "echo", kind = "math", inputs = { { name = "x", kind = "channel" } },
    on_sample = function(state, sample, emit)
        emit { timestamp = sample.time, value = sample.channels.x }
    end }
)luau";
        request.name = "computed";
        ScriptArgs args;
        args.emplace("x", ScriptArgBinding{c.channel});
        request.args = std::make_shared<const ScriptArgs>(std::move(args));
        auto bounded = ScriptRun::prepare(request, cancel);
        auto unbounded = ScriptRun::prepare(request, cancel);
        ASSERT_TRUE(bounded && unbounded) << c.name;
        auto bounded_output =
            bounded->execute(view, true, std::nullopt, {in_future, 1 << 20}, laps);
        auto unbounded_output = unbounded->execute(view, true, std::nullopt, {}, laps);
        ASSERT_TRUE(bounded_output) << c.name << ": " << bounded_output.error().fmt();
        ASSERT_TRUE(unbounded_output) << c.name << ": " << unbounded_output.error().fmt();
        std::size_t present = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            auto value = value_at_row(**unbounded_output, *circuit.file, row);
            ASSERT_EQ(value_at_row(**bounded_output, *circuit.file, row), value)
                << c.name << " row " << row;
            present += value.has_value();
        }
        EXPECT_GT(present, rows / 2) << c.name;
    }
}

// A math channel on a plot with a reference lap: the run it starts compares
// each lap of the outing with the reference, as the outing's own column does.
TEST(ScriptRunLaps, MathChannelEvaluatedAgainstTheViewsReference) {
    Circuit circuit = circuit_outing();
    auto meta = parse_script_meta_cached(kDeltaInput, {});
    ASSERT_TRUE(meta);
    Channel channel =
        MathChannel::scripted(ScriptedMathChannel::from_declaration(**meta, kDeltaInput, {}));
    LapReferenceContext context(LapHandle{LapHandleKind::Lap, circuit.laps[1]}, LapAxis::Distance);
    FileOutingView view(*circuit.file);
    auto column = evaluate_channel(channel, view, {&context, EvaluationAxis::Distance, true});
    ASSERT_TRUE(column);
    Column expected = context.delta_t(view);
    ASSERT_EQ(column->size(), expected.size());
    std::size_t compared = 0;
    for (std::size_t row = 0; row < expected.size(); row += 13) {
        if (!expected[row])
            continue;
        ASSERT_TRUE((*column)[row]) << row;
        EXPECT_NEAR(*(*column)[row], *expected[row], 1e-9) << row;
        ++compared;
    }
    EXPECT_GT(compared, 100u);
    // Another lap as the reference gives other deltas.
    LapReferenceContext other(LapHandle{LapHandleKind::Lap, circuit.laps[2]}, LapAxis::Distance);
    auto against_other = evaluate_channel(channel, view, {&other, EvaluationAxis::Distance, true});
    ASSERT_TRUE(against_other);
    EXPECT_NE(*against_other, *column);
    // Without a reference the required input cannot be bound: no column.
    EXPECT_FALSE(evaluate_channel(channel, view));
    purge_script_math_runs(*circuit.file);
}

// A worker hands each request's laps and reference to its run.
TEST(ScriptRunLaps, WorkerRequestsCarryTheirLaps) {
    Circuit circuit = circuit_outing();
    OutingRunRequest request;
    request.source = kLapDeltas;
    request.name = "worker";
    auto worker = ScriptWorker::start(request);
    ExecutionLaps laps = against_lap(circuit, 2);
    laps.reference.default_offset = 20.0;
    auto reply = worker->execute(*circuit.file, true, std::nullopt, laps)->wait();
    ASSERT_TRUE(reply) << reply.error().fmt();
    const auto& events = (*reply)->events;
    ASSERT_GE(events.size(), 5u);
    const double metres_per_second = 2.0 * M_PI * 400.0 / 55.0;
    EXPECT_NEAR(events.back().value->value, 20.0 / metres_per_second, 0.01);
}

constexpr const char* kTrackDistanceAtLapStarts = R"luau(
return { name = "lap starts", kind = "events",
    inputs = { { name = "d", kind = "channel", default = { predefined = "track_distance" } } },
    on_sample = function(state, sample, emit)
        if sample.lap and sample.lap ~= state.lap and sample.channels.d then
            state.lap = sample.lap
            emit { timestamp = sample.time, type = "lap", value = { value = sample.channels.d, unit = "m" } }
        end
    end }
)luau";

constexpr const char* kTrackDistanceEcho = R"luau(
return { name = "track distance", kind = "math",
    inputs = { { name = "d", kind = "channel", default = { predefined = "track_distance" } } },
    on_sample = function(state, sample, emit)
        emit { timestamp = sample.time, value = sample.channels.d }
    end }
)luau";

// The track distance of a row as the lap holding it places it; nothing outside the laps.
std::optional<double> lap_track_distance(const std::vector<LapPtr>& laps, std::size_t row) {
    const double r = static_cast<double>(row);
    for (const LapPtr& lap : laps) {
        if (lap->start <= r && r <= lap->end)
            return lap->track_distance_at(r - lap->start);
    }
    return std::nullopt;
}

// A track distance input is bound against the track of the run's first lap, and each row reads
// its place on the track as its lap gives it, on both roads a loaded outing's scripts take: an
// events detector's worker over the laps it is given, and a math channel's evaluation over the
// laps it finds on the track of the laps it is handed.
TEST(ScriptRunLaps, ATrackDistanceInputReadsTheTrackOfTheFirstLap) {
    Circuit circuit = circuit_outing();
    const std::vector<double>& times = *circuit.file->shared_timestamps();
    ExecutionLaps laps;
    laps.laps = circuit.laps;

    OutingRunRequest detector;
    detector.source = kTrackDistanceAtLapStarts;
    detector.name = "detector";
    detector.store_events_in_outing = false;
    auto detected = ScriptWorker::start(detector)->execute(*circuit.file, true, std::nullopt, laps);
    auto events = detected->wait();
    ASSERT_TRUE(events) << events.error().fmt();
    ASSERT_GE((*events)->events.size(), 5u);
    for (const TelemetryEvent& event : (*events)->events) {
        const auto row = static_cast<std::size_t>(
            std::find(times.begin(), times.end(), event.timestamp) - times.begin());
        const auto expected = lap_track_distance(circuit.laps, row);
        ASSERT_TRUE(expected) << row;
        EXPECT_EQ(event.value->value, *expected) << row;
    }

    OutingRunRequest channel;
    channel.source = kTrackDistanceEcho;
    channel.name = "channel";
    auto evaluation = ScriptEvaluation::start(channel);
    evaluation->run_over(OutingPart{*circuit.file, std::nullopt}, laps);
    auto output = evaluation->wait();
    ASSERT_TRUE(output) << output.error().fmt();
    std::size_t compared = 0;
    for (std::size_t row = 0; row < times.size(); row += 97) {
        const auto expected = lap_track_distance(circuit.laps, row);
        if (!expected)
            continue;
        EXPECT_EQ(value_at_row(**output, *circuit.file, row), expected) << row;
        ++compared;
    }
    EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
