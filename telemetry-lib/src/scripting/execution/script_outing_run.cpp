// The per-outing execution of a script: inputs bound once, one sample per
// distinct row time, outputs placed on their rows after every push.
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "scripting/execution/input_row_window.hpp"
#include "scripting/execution/outing_event_store.hpp"
#include "scripting/execution/run_laps.hpp"
#include "scripting/execution/run_request_inputs.hpp"
#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Rows between two readings of the clock for the overall deadline.
constexpr std::size_t kDeadlineCheckRows = 256;
// Rows pushed into the session together: enough to spread the engine call.
constexpr std::size_t kBlockRows = 1024;
// Under a wall-clock deadline a block is sized to run in about this long, so the deadline,
// read before every row is taken, is read again soon after it passes however slow the rows are.
constexpr std::chrono::microseconds kBoundedBlockTime{2000};
// Bytes kept per input row: its time and its output slot.
constexpr std::uint64_t kOutputBytesPerRow = sizeof(double) * 2 + 1;

// Restores the thread's cancellation slot when the run ends.
class CancelSlot {
  public:
    explicit CancelSlot(CancelFlag flag) : previous_(swap_thread_cancel_flag(std::move(flag))) {}
    ~CancelSlot() { swap_thread_cancel_flag(std::move(previous_)); }
    CancelSlot(const CancelSlot&) = delete;
    CancelSlot& operator=(const CancelSlot&) = delete;

  private:
    CancelFlag previous_;
};

std::string time_text(double t) {
    if (std::isnan(t))
        return "NaN";
    if (std::isinf(t))
        return t > 0 ? "inf" : "-inf";
    return session_detail::shortest_number_text(t);
}

ExecutionInstant deadline_after(std::chrono::nanoseconds limit) {
    ExecutionInstant now = execution_clock_tick(std::chrono::steady_clock::now());
    return limit > ExecutionInstant::max() - now ? ExecutionInstant::max() : now + limit;
}

// A channel read lap by lap through the calculated input cache: one measured
// against the reference lap, and the track distance where the outing view has
// no track of its own to place the rows on, so that each row reads its lap's.
bool is_calculated(const Channel& channel, const OutingView& part) {
    const ComputedChannel* computed = channel.computed();
    return computed && (needs_reference_lap(*computed) ||
                        (*computed == ComputedChannel::TrackDistance && !part.has_track()));
}

struct InputColumn {
    std::string name;
    Channel channel;
    bool optional = false;
    bool calculated = false;
    Column values;
    // A recorded input read straight from the file's column instead of `values`:
    // a run then touches no fresh memory for it.
    std::optional<ChannelValues> shared;
    // The current lap's series of a calculated input, and the lap it is of.
    const Column* lap_series = nullptr;
    std::uint64_t series_lap = kWholeOutingLapKey;
};

ScriptError unavailable_input(const InputColumn& input) {
    return ScriptError::invalid_script(input.name + ": Channel is unavailable in this outing");
}

// A channel computed by another script over the whole outing.
bool is_nested_script(const Channel& channel) {
    const MathChannel* math = channel.unsmoothed().math();
    return math && math->scripted_channel();
}

// Waits for the runs of an input's nested script over every part of the
// outing: the input fails with that script's own error when one failed, for
// an optional input too, since its gaps would hide the failure.
std::expected<void, ScriptError> wait_for_nested_runs(const InputColumn& input,
                                                      const OutingView& part,
                                                      const EvaluationContext& context) {
    const ScriptedMathChannel& nested = *input.channel.unsmoothed().math()->scripted_channel();
    for (const OutingPart& stored : part.parts()) {
        auto evaluation = run_script_math_channel(nested, stored, context.reference, context.axis);
        if (!evaluation)
            return std::unexpected(evaluation.error());
        if (auto result = (*evaluation)->wait(); !result)
            return std::unexpected(result.error());
    }
    return {};
}

// An input's column over every row of the outing, measured against the
// pass's reference; gaps for an optional input the outing cannot supply.
std::expected<Column, ScriptError> whole_column(const InputColumn& input, const OutingView& part,
                                                const ExecutionLaps& pass, std::size_t end) {
    std::optional<LapReferenceContext> reference;
    if (pass.reference.reference_lap)
        reference.emplace(*pass.reference.reference_lap, pass.axis);
    EvaluationContext context{reference ? &*reference : nullptr, evaluation_axis_of(pass.axis),
                              true};
    if (is_nested_script(input.channel)) {
        if (auto waited = wait_for_nested_runs(input, part, context); !waited)
            return std::unexpected(waited.error());
    }
    auto column = evaluate_channel(input.channel, part, context);
    if (column)
        return std::move(*column);
    if (!input.optional)
        return std::unexpected(unavailable_input(input));
    return Column(end);
}

// A recorded input that the outing does not record, which a pass refuses
// unless the input is optional (then it reads gaps).
bool lacks_recorded_input(const InputColumn& input, const OutingView& part) {
    std::optional<ChannelName> name;
    if (const MandatoryChannel* role = input.channel.mandatory())
        name = part.mandatory_channel(*role);
    else if (const ChannelName* extra = input.channel.extra())
        name = *extra;
    else
        return false;
    return !input.optional && (!name || !part.records_channel(*name));
}

}  // namespace

struct ScriptRun::State {
    OutingRunRequest request;
    CancelFlag cancel;
    SharedScriptMeta meta;
    std::vector<MemoryReservation> output_memory;
    std::unique_ptr<ScriptSession> session;
    bool inputs_resolved = false;
    std::vector<InputColumn> inputs;  // name order
    OutingRunOutput output;
    std::size_t delivered = 0;
    std::size_t merged = 0;
    // Rows whose output slots the allowance has paid; none before the first pass.
    std::optional<std::size_t> output_slots_charged;
    bool done = false;
    std::shared_ptr<const OutingRunOutput> final_output;  // once done
    ScriptSample sample;
    SampleBlock block;                    // rows waiting to be pushed together
    std::size_t block_rows = kBlockRows;  // the rows a block takes before it is pushed
    ScriptOutputs taken;
    RunLaps laps;
    // Series of calculated inputs and of computed predefined channels, of the
    // current lap only.
    CalculatedInputCache calculated;
    CalculatedInputCache predefined_values;
    bool uses_predefined = false;
    std::optional<std::uint64_t> row_lap;  // the lap of the last row fed
    bool row_lap_projected = false;
    std::optional<double> row_track_length;
    // Set for the length of one pass: the outing whose parts keep the events.
    const OutingView* event_outing = nullptr;
    std::unique_ptr<RunComputedInputs> computed_inputs;
    std::unique_ptr<OutingPredefinedLookup> predefined;
    // The pass's lookup for the proxies of the samples pushed, kept or not.
    PredefinedLookupSlot predefined_slot = std::make_shared<OutingPredefinedLookup*>(nullptr);
    std::optional<InputRowWindow> window;
    std::size_t placed_row = 0;  // where the latest emission landed: the next search starts there
    // The samples that follow a recorded discontinuity: no output lands in the break before one.
    std::vector<std::size_t> after_gap;
    std::optional<double> start_unix_seconds;  // of the outing's recorded start
    std::optional<std::chrono::steady_clock::time_point> preview_deadline;  // of this pass
    // A bounded pass captures its input range: each row takes one output, however near the
    // times of two outputs on it lie.
    bool captured = false;
    std::size_t off_sample_charged = 0;  // entries of `output.off_sample` the budget has paid

    void read_start_time(const OutingView& part) {
        if (part.parts().empty())
            return;
        if (auto start = part.parts().front().file.start_time()) {
            using namespace std::chrono;
            auto day =
                sys_days(year(start->year) / month(start->month) / std::chrono::day(start->day));
            start_unix_seconds = static_cast<double>(day.time_since_epoch().count()) * 86400.0 +
                                 start->seconds_of_day + start->nanoseconds * 1e-9;
        }
    }

    // Sets the pass's laps up; a pass whose rows may belong to other laps
    // than the last one's starts with empty lap caches.
    void begin_pass(const OutingView& part, std::size_t end, const ExecutionLaps& pass) {
        calculated.clear();
        predefined_values.clear();
        row_lap.reset();
        for (auto& input : inputs)
            input.lap_series = nullptr;
        event_outing = request.store_events_in_outing ? &part : nullptr;
        if (!part.parts().empty())
            laps.begin_pass(part.parts().front().file, end, pass, meta->kind == ScriptKind::Math);
        computed_inputs = std::make_unique<RunComputedInputs>(laps, predefined_values,
                                                              part.mandatory_channel_names());
        predefined = uses_predefined && !part.parts().empty()
                         ? std::make_unique<OutingPredefinedLookup>(part, computed_inputs.get())
                         : nullptr;
        *predefined_slot = predefined.get();
    }

    // A bounded pass reads its inputs a window at a time. A channel whose
    // value at a row depends on other rows (derived from neighbouring rows,
    // smoothed, or measured against the reference) is computed once for the
    // pass and read from there a window at a time too. Lap series of
    // calculated inputs and nested scripts are read as in an unbounded pass.
    std::expected<void, ScriptError> open_window(const OutingView& part, std::size_t end,
                                                 const ExecutionLaps& pass) {
        window.reset();
        if (!preview_deadline || part.parts().empty())
            return {};
        std::vector<InputRowWindow::Source> sources;
        for (const auto& input : inputs) {
            InputRowWindow::Source source;
            if (lacks_recorded_input(input, part))
                return std::unexpected(unavailable_input(input));
            if (!input.calculated && !is_nested_script(input.channel)) {
                source = window_source(input.channel, part);
                if (!source.windowed()) {
                    auto column = whole_column(input, part, pass, end);
                    if (!column)
                        return std::unexpected(column.error());
                    source.whole = std::make_shared<const Column>(std::move(*column));
                }
            }
            sources.push_back(std::move(source));
        }
        window.emplace(part, std::move(sources), end);
        return {};
    }

    // The lap of row r; on a change of lap, the series of other laps go.
    std::uint64_t enter_row_lap(std::size_t r) {
        std::uint64_t key = laps.key_of_row(r);
        if (row_lap != key) {
            calculated.evict_other_laps(key);
            predefined_values.evict_other_laps(key);
            for (auto& input : inputs)
                input.lap_series = nullptr;
            row_lap = key;
            const Lap& lap = laps.lap(key);
            row_lap_projected = lap.projection.has_value();
            row_track_length.reset();
            if (TrackHandle track = lap.track(); track && track->geometry())
                row_track_length = track->geometry()->length();
        }
        return key;
    }

    void fill_lap_fields(std::uint64_t key, double t) {
        if (key == kWholeOutingLapKey) {
            sample.lap.reset();
            sample.lap_start_time.reset();
            sample.lap_time.reset();
            sample.lap_boundary_verified = false;
            return;
        }
        double start = laps.start_time(key);
        sample.lap = static_cast<std::uint32_t>(key + 1);
        sample.lap_start_time = start;
        sample.lap_time = t - start;
        sample.lap_boundary_verified = laps.lap(key).starts_at_finish;
    }

    // A calculated input's value at row r: its lap's series at the row's
    // position in the lap, clamped into the lap's rows.
    std::expected<std::optional<double>, ScriptError> calculated_value(InputColumn& input,
                                                                       std::uint64_t key,
                                                                       std::size_t r) {
        const Lap& lap = laps.lap(key);
        if (!lap.file)
            return std::nullopt;  // an outing without stored parts has no laps
        if (!input.lap_series || input.series_lap != key) {
            LapComputeArgs args = laps.compute_args(key);
            std::size_t count = lap.all_sample_positions().size();
            auto series = calculated.get_or_compute(
                key, input.name, count, [&]() -> std::expected<std::optional<Column>, ScriptError> {
                    return compute_channel_input(input.channel, lap, args);
                });
            if (!series)
                return std::unexpected(series.error());
            input.lap_series = *series;
            input.series_lap = key;
        }
        const Column& series = *input.lap_series;
        if (series.empty())
            return std::nullopt;
        std::uint64_t position = position_in_lap(r, lap.start, lap.end);
        return series[std::min<std::uint64_t>(position, series.size() - 1)];
    }

    // The inputs bound for the run's first lap: the track it lies on counts as the outing's.
    std::expected<void, ScriptError> resolve_inputs(const OutingView& part,
                                                    const ExecutionLaps& pass) {
        const bool reference_available = pass.reference.reference_lap.has_value();
        const TrackHandle track = pass.first_lap_track();
        const bool lap_on_track = track && track->geometry();
        for (const auto& input : meta->inputs) {
            if (!input.channel())
                continue;
            auto channel = resolve_channel(input, request, part, reference_available, lap_on_track);
            if (!channel)
                return std::unexpected(channel.error());
            if (*channel) {
                bool calculated_input = is_calculated(**channel, part);
                inputs.push_back({input.name,
                                  std::move(**channel),
                                  input.channel()->optional,
                                  calculated_input,
                                  {},
                                  std::nullopt});
            }
        }
        std::sort(inputs.begin(), inputs.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const auto& input : inputs) {
            sample.channels.emplace_back(input.name, std::nullopt);
            block.channel_names.push_back(input.name);
        }
        inputs_resolved = true;
        return {};
    }

    // The columns of the inputs computed by other scripts, and the row the pass may run to:
    // such a column stops where that script's run ends, and on an outing that grew since it ran
    // the rows past it wait for a later pass instead of reading no value and never coming back.
    std::expected<std::size_t, ScriptError> read_nested_inputs(const OutingView& part,
                                                               std::size_t end,
                                                               const ExecutionLaps& pass) {
        std::size_t covered = end;
        for (InputColumn& input : inputs) {
            if (!is_nested_script(input.channel))
                continue;
            if (input.values.size() < end) {
                auto column = whole_column(input, part, pass, end);
                if (!column)
                    return std::unexpected(column.error());
                input.values = std::move(*column);
            }
            covered = std::min(covered, input.values.size());
        }
        return std::max(covered, delivered);
    }

    // The input columns for the rows up to `end`, read again when rows came.
    std::expected<void, ScriptError> read_inputs(const OutingView& part, std::size_t end,
                                                 const ExecutionLaps& pass) {
        for (std::size_t c = 0; c < inputs.size(); ++c) {
            InputColumn& input = inputs[c];
            if (input.calculated || input.values.size() >= end ||
                (input.shared && input.shared->size() >= end) || (window && window->windowed(c)))
                continue;
            input.shared = shared_channel_values(input.channel, part);
            if (input.shared) {
                input.values.clear();
                continue;
            }
            auto column = whole_column(input, part, pass, end);
            if (!column)
                return std::unexpected(column.error());
            input.values = std::move(*column);
        }
        return {};
    }

    std::expected<void, ScriptError> reserve_rows(std::size_t rows) {
        std::size_t covered = output.slots.size();
        if (rows <= covered)
            return {};
        auto more = reserve_script_memory((rows - covered) * kOutputBytesPerRow);
        if (!more)
            return std::unexpected(more.error());
        output_memory.push_back(std::move(*more));
        // The rows fit the run's allowance, yet the memory may still be refused
        // (a process under a memory ceiling): the run then fails at the output
        // storage limit instead of ending the program.
        try {
            output.slots.extend_to(rows);
            // The rows' times are charged above.
            output.sample_times.reserve(rows);
        } catch (const std::bad_alloc&) {
            return std::unexpected(run_limit_error(RunLimit::NativeOutputStorage));
        }
        return {};
    }

    // Stores an output on the row it names: in the row's slot on a captured range or at
    // exactly the row's time, else by its own timestamp.
    std::expected<void, ScriptError> place(const EmittedValue& emitted, std::size_t row,
                                           double row_time) {
        if (captured || emitted.timestamp == row_time)
            return output.slots.record(row, emitted.value);
        if (auto recorded = output.off_sample.record(emitted.timestamp, emitted.value); !recorded)
            return recorded;
        return charge_off_sample();
    }

    // The memory of the outputs kept by timestamp, charged as their storage grows.
    std::expected<void, ScriptError> charge_off_sample() {
        const std::size_t capacity = output.off_sample.capacity();
        if (capacity <= off_sample_charged)
            return {};
        auto more = reserve_script_memory((capacity - off_sample_charged) *
                                          sizeof(OffSampleOutputs::Entry));
        if (!more)
            return std::unexpected(more.error());
        output_memory.push_back(std::move(*more));
        off_sample_charged = capacity;
        return {};
    }

    std::expected<void, ScriptError> collect() {
        session->take_outputs_into(taken);
        const std::span<const double> times = output.sample_times;
        for (const EmittedValue& emitted : taken.values) {
            auto row = sample_for_output_time(times, emitted.timestamp, after_gap, placed_row);
            if (!row) {
                return std::unexpected(
                    ScriptError::invalid_script("Math output must use an input sample timestamp"));
            }
            if (auto recorded = place(emitted, *row, times[*row]); !recorded)
                return recorded;
            placed_row = *row;
        }
        std::uint64_t count = taken.values.size();
        session->refill_native_output(
            count > UINT64_MAX / kEmittedValueCost ? UINT64_MAX : count * kEmittedValueCost);
        // The outing's parts keep the events too, where its views and queries
        // find them; an identity a part already holds for another event is
        // refused. The run's own output keeps them on the outing's times.
        if (event_outing && !taken.events.empty()) {
            if (auto stored = store_outing_events(*event_outing, taken.events); !stored)
                return std::unexpected(ScriptError::invalid_script(stored.error()));
        }
        for (auto& event : taken.events)
            output.events.push_back(std::move(event));
        return {};
    }

    std::expected<void, ScriptError> check_stop(std::size_t row,
                                                std::optional<ExecutionInstant> deadline) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::unexpected(ScriptError::cancelled());
        if (preview_deadline && std::chrono::steady_clock::now() > *preview_deadline)
            return std::unexpected(run_limit_error(RunLimit::PreviewExecution));
        if (deadline && row % kDeadlineCheckRows == 0 &&
            execution_clock_tick(std::chrono::steady_clock::now()) > *deadline) {
            return std::unexpected(ScriptError::time_limit());
        }
        return {};
    }

    std::expected<void, ScriptError> push_row(const OutingView& part, std::size_t r, double t) {
        output.sample_times.push_back(t);
        std::uint64_t key = enter_row_lap(r);
        const Lap& lap = laps.lap(key);
        sample.time = t;
        sample.distance_traveled = part.distance_traveled(r);
        sample.track_distance = part.track_distance(r);
        if (!sample.track_distance && row_lap_projected)
            sample.track_distance = lap.track_distance_at(static_cast<double>(r) - lap.start);
        sample.track_length = row_track_length;
        fill_lap_fields(key, t);
        sample.unix_time =
            start_unix_seconds ? std::optional(*start_unix_seconds + t) : std::nullopt;
        for (std::size_t c = 0; c < inputs.size(); ++c) {
            InputColumn& input = inputs[c];
            if (input.calculated) {
                auto value = calculated_value(input, key, r);
                if (!value) {
                    if (auto flushed = flush(); !flushed)
                        return flushed;
                    return std::unexpected(value.error());
                }
                sample.channels[c].second = *value;
                continue;
            }
            if (window && window->windowed(c)) {
                sample.channels[c].second = window->value(c, r);
                continue;
            }
            if (const auto& shared = input.shared) {
                sample.channels[c].second =
                    r < shared->size() ? shared->value_as_float(r) : std::nullopt;
                continue;
            }
            const Column& column = input.values;
            sample.channels[c].second = r < column.size() ? column[r] : std::nullopt;
        }
        if (predefined)
            return push_with_lookup(key, r, t);
        block.append(sample);
        if (block.size() >= block_rows)
            return flush();
        return {};
    }

    // A bounded pass starts with blocks of one row, doubles them while a block runs in well
    // under its time and halves them when one takes longer. At one value a row, what a block
    // waits to place takes at most a quarter of the output allowance left, so that a block
    // exceeds the allowance only where its rows pushed one by one would.
    void size_next_block(std::chrono::steady_clock::duration took) {
        if (!preview_deadline)
            return;
        if (took < kBoundedBlockTime / 2 && block_rows < kBlockRows)
            block_rows *= 2;
        else if (took > kBoundedBlockTime && block_rows > 1)
            block_rows /= 2;
        const std::uint64_t room = session->native_output_budget() / kEmittedValueCost / 4;
        block_rows = static_cast<std::size_t>(
            std::max<std::uint64_t>(1, std::min<std::uint64_t>(block_rows, room)));
    }

    // Pushes one row with `sample.predefined` reading the row and its lap.
    std::expected<void, ScriptError> push_with_lookup(std::uint64_t key, std::size_t r, double t) {
        const Lap& lap = laps.lap(key);
        auto source = std::make_shared<SamplePredefined>(
            predefined_slot,
            PredefinedContext{sample.distance_traveled, t, r, lap.start, lap.end, key});
        auto pushed = session->push_sample(sample, std::move(source));
        auto collected = collect();
        if (!collected)
            return collected;
        return pushed;
    }

    // Pushes the waiting rows; what they emitted is placed first, so that a
    // misplaced output of an earlier row is reported before a later failure.
    std::expected<void, ScriptError> flush() {
        if (block.size() == 0)
            return {};
        const auto start = std::chrono::steady_clock::now();
        auto pushed = session->push_samples(block);
        const auto took = std::chrono::steady_clock::now() - start;
        block.clear();
        auto collected = collect();
        if (!collected)
            return collected;
        size_next_block(took);
        return pushed;
    }

    // Rows delivered..end-1: gaps at discontinuities, equal times merged into
    // the later row, one sample per distinct time.
    std::expected<void, ScriptError> feed(const OutingView& part, std::size_t end,
                                          std::optional<ExecutionInstant> deadline) {
        std::span<const double> times = part.times();
        output.sample_times.share(part.shared_times());
        std::vector<std::uint64_t> gaps;
        if (!part.parts().empty())
            gaps = part.parts().front().file.discontinuities_in(delivered, end);
        std::size_t next_gap = 0;
        for (std::size_t r = delivered; r < end; ++r) {
            if (auto stopped = check_stop(r, deadline); !stopped)
                return stopped;
            if (window)
                window->seek(r);
            double t = times[r];
            if (!std::isfinite(t) || (r > 0 && times[r - 1] > t)) {
                // The rows before it run first, as they would have one by one.
                if (auto flushed = flush(); !flushed)
                    return flushed;
                return std::unexpected(ScriptError::invalid_script(
                    "Input row " + std::to_string(r) +
                    " has a non-finite or backwards timestamp (" + time_text(t) + ")."));
            }
            while (next_gap < gaps.size() && gaps[next_gap] < r)
                ++next_gap;
            if (next_gap < gaps.size() && gaps[next_gap] == r) {
                if (auto flushed = flush(); !flushed)
                    return flushed;
                if (auto gap = session->push_gap(t, "telemetry discontinuity"); !gap)
                    return gap;
                if (after_gap.empty() || after_gap.back() != output.sample_times.size())
                    after_gap.push_back(output.sample_times.size());
                if (auto collected = collect(); !collected)
                    return collected;
            }
            if (r + 1 < end && times[r + 1] == t) {
                delivered = r + 1;
                ++merged;
                continue;
            }
            if (auto pushed = push_row(part, r, t); !pushed)
                return pushed;
            delivered = r + 1;
        }
        return flush();
    }

    // The outputs so far. The times and slots are shared with the run, which
    // goes on writing past them or into copies of the blocks it changes.
    std::shared_ptr<const OutingRunOutput> snapshot() {
        if (final_output)
            return final_output;
        auto copy = std::make_shared<OutingRunOutput>();
        copy->sample_times = output.sample_times;
        copy->slots = output.slots.share();
        copy->off_sample = output.off_sample.share();
        copy->events = output.events;
        return copy;
    }
};

ScriptRun::ScriptRun(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScriptRun::~ScriptRun() = default;
ScriptRun::ScriptRun(ScriptRun&&) noexcept = default;

std::expected<ScriptRun, ScriptError> ScriptRun::prepare(const OutingRunRequest& request,
                                                         const CancelFlag& cancel) {
    CancelSlot slot(cancel);
    auto state = std::make_unique<State>();
    state->request = request;
    state->cancel = cancel;
    auto meta = parse_script_meta_cached(request.source, request.modules, kDeclarationLimits);
    if (!meta)
        return std::unexpected(meta.error());
    state->meta = *meta;
    auto numbers = resolve_numbers(**meta, request);
    if (!numbers)
        return std::unexpected(numbers.error());
    auto session = ScriptSession::open(request.source, request.modules, *numbers, request.name,
                                       request.limits.per_call);
    if (!session)
        return std::unexpected(session.error());
    state->session = std::move(*session);
    state->uses_predefined = mentions_predefined(request);
    return ScriptRun(std::move(state));
}

namespace {

// The rows of the outing a pass may read now, and whether no row can be added
// any more. A live part is read up to the rows its writer has confirmed; the
// read waits for a writer that holds the storage.
struct ReadableRows {
    std::size_t rows = 0;
    bool complete = true;
};

ReadableRows readable_rows(const OutingView& part) {
    ReadableRows readable{part.times().size(), true};
    for (const OutingPart& stored : part.parts()) {
        BoundedSampleCount bounded = stored.file.bounded_sample_count();
        readable.complete = readable.complete && bounded.unbounded;
        if (part.parts().size() == 1)
            readable.rows = std::min<std::size_t>(readable.rows, bounded.count);
    }
    return readable;
}

// Empties the run's predefined slot when a pass ends: its lookup reads the
// pass's outing view, which the caller keeps for that pass only.
class PassLookup {
  public:
    explicit PassLookup(PredefinedLookupSlot slot) : slot_(std::move(slot)) {}
    ~PassLookup() { *slot_ = nullptr; }
    PassLookup(const PassLookup&) = delete;
    PassLookup& operator=(const PassLookup&) = delete;

  private:
    PredefinedLookupSlot slot_;
};

bool preview_expired(const PreviewLimits& preview) {
    return preview.deadline && std::chrono::steady_clock::now() > *preview.deadline;
}

// Charges a bounded pass's inputs: a fixed part, a part per channel input and
// a value slot per row for every input that is itself a script.
// Returns what is left of the allowance for the calculated inputs; nothing
// without a deadline (unlimited).
std::expected<CalculatedInputCache::Budget, ScriptError> charge_preview_inputs(
    const PreviewLimits& preview, const std::vector<InputColumn>& inputs, std::size_t rows) {
    if (!preview.deadline)
        return nullptr;
    std::uint64_t needed = kInputStorageBaseBytes + inputs.size() * kInputStoragePerChannelBytes;
    if (preview.input_storage_bytes < needed)
        return std::unexpected(run_limit_error(RunLimit::NativeInputStorage));
    std::uint64_t left = preview.input_storage_bytes - needed;
    for (const auto& input : inputs) {
        if (!is_nested_script(input.channel))
            continue;
        std::uint64_t nested = rows * kNestedInputBytesPerRow;
        if (left < nested)
            return std::unexpected(run_limit_error(RunLimit::NestedScriptInputStorage));
        left -= nested;
    }
    return std::make_shared<std::uint64_t>(left);
}

// Charges the output slots of the rows up to `rows` to the run's output allowance: 9 bytes a row,
// with a 512-byte margin that must be left but is not taken. The first charge sets the
// session's output budget to the allowance; what the slots leave pays for the emissions.
std::expected<void, ScriptError> charge_output_slots(const PreviewLimits& preview,
                                                     std::optional<std::size_t>& charged,
                                                     std::size_t rows, ScriptSession& session) {
    if (!preview.output_storage_bytes || (charged && rows <= *charged))
        return {};
    if (!charged)
        session.limit_native_output(*preview.output_storage_bytes);
    const std::uint64_t added = rows - charged.value_or(0);
    const std::uint64_t budget = session.native_output_budget();
    if (added > (UINT64_MAX - kOutputStorageMarginBytes) / kOutputSlotBytes ||
        budget < added * kOutputSlotBytes + kOutputStorageMarginBytes)
        return std::unexpected(run_limit_error(RunLimit::NativeOutputStorage));
    session.limit_native_output(budget - added * kOutputSlotBytes);
    charged = rows;
    return {};
}

}  // namespace

std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> ScriptRun::execute(
    const OutingView& part, bool final, std::optional<std::size_t> row_limit,
    const PreviewLimits& preview, const ExecutionLaps& laps) {
    State& s = *state_;
    if (preview_expired(preview))
        return std::unexpected(run_limit_error(RunLimit::PreviewExecution));
    CancelSlot slot(s.cancel);
    std::optional<ExecutionInstant> deadline;
    if (s.request.limits.overall) {
        deadline = deadline_after(*s.request.limits.overall);
        s.session->set_overall_deadline(*deadline);
    }
    std::span<const double> times = part.times();
    // On an outing still being recorded the newest rows wait and on_end does not run yet.
    const ReadableRows readable = readable_rows(part);
    final = final && readable.complete;
    std::size_t end = final && row_limit ? std::min(*row_limit, readable.rows) : readable.rows;
    if (end < s.delivered) {
        return std::unexpected(
            ScriptError::invalid_script("Captured script input boundary moved backwards."));
    }
    if (s.done || (end == s.delivered && !final))
        return s.snapshot();
    if (!final) {
        // A later row may still carry the newest time: hold those rows back.
        double newest = times[end - 1];
        while (end > s.delivered && times[end - 1] == newest)
            --end;
        if (end == s.delivered)
            return s.snapshot();
    }
    if (!s.inputs_resolved) {
        s.read_start_time(part);
        if (auto resolved = s.resolve_inputs(part, laps); !resolved)
            return std::unexpected(resolved.error());
    }
    auto budget = charge_preview_inputs(preview, s.inputs, times.size());
    if (!budget)
        return std::unexpected(budget.error());
    auto nested_end = s.read_nested_inputs(part, end, laps);
    if (!nested_end)
        return std::unexpected(nested_end.error());
    if (*nested_end < end) {
        // Cut short, the pass leaves on_end to the pass that reaches the outing's end.
        end = *nested_end;
        if (end == s.delivered)
            return s.snapshot();
    }
    s.preview_deadline = preview.deadline;
    s.captured = preview.deadline.has_value();
    s.block_rows = s.preview_deadline ? 1 : kBlockRows;
    s.begin_pass(part, end, laps);
    const PassLookup pass_lookup(s.predefined_slot);
    s.calculated.set_budget(*budget);
    s.predefined_values.set_budget(*budget);
    if (auto opened = s.open_window(part, end, laps); !opened)
        return std::unexpected(opened.error());
    // Only a math script's values fill its slots, so an events script's allowance pays for its
    // events alone.
    const std::size_t paid_rows = s.meta->kind == ScriptKind::Math ? end : 0;
    if (auto slots = charge_output_slots(preview, s.output_slots_charged, paid_rows, *s.session);
        !slots)
        return std::unexpected(slots.error());
    if (auto reserved = s.reserve_rows(end); !reserved)
        return std::unexpected(reserved.error());
    if (auto read = s.read_inputs(part, end, laps); !read)
        return std::unexpected(read.error());
    if (auto fed = s.feed(part, end, deadline); !fed)
        return std::unexpected(fed.error());
    if (final && end == readable.rows) {
        if (preview_expired(preview))
            return std::unexpected(run_limit_error(RunLimit::PreviewExecution));
        if (auto finished = s.session->finish(); !finished)
            return std::unexpected(finished.error());
        if (auto collected = s.collect(); !collected)
            return std::unexpected(collected.error());
        s.done = true;
        // The finished output moves out with the budget bytes it holds.
        auto finished_output = std::make_shared<OutingRunOutput>(std::move(s.output));
        finished_output->held = std::move(s.output_memory);
        s.final_output = std::move(finished_output);
    }
    return s.snapshot();
}

bool ScriptRun::done() const {
    return state_->done;
}
std::size_t ScriptRun::delivered_rows() const {
    return state_->delivered;
}
std::size_t ScriptRun::merged_rows() const {
    return state_->merged;
}

OutingRunRequest OutingRunRequest::of_channel(const ScriptedMathChannel& definition,
                                              std::string name) {
    OutingRunRequest request;
    request.source = *definition.source;
    request.modules = definition.modules;
    request.args = definition.args;
    request.settings = definition.settings;
    request.name = std::move(name);
    return request;
}

std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute_script_on_outing(
    const OutingRunRequest& request, const OutingView& part, const CancelFlag& cancel,
    const ExecutionLaps& laps) {
    auto run = ScriptRun::prepare(request, cancel);
    if (!run)
        return std::unexpected(run.error());
    return run->execute(part, true, std::nullopt, {}, laps);
}

}  // namespace kelvanor::telemetry::scripting
