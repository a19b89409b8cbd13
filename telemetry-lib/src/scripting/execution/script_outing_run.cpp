// The per-outing execution of a script: inputs bound once, one sample per
// distinct row time, outputs placed on their rows after every push.
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"

#include <algorithm>
#include <cmath>

#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Rows between two readings of the clock for the overall deadline.
constexpr std::size_t kDeadlineCheckRows = 256;
// Rows pushed into the session together: enough to spread the engine call.
constexpr std::size_t kBlockRows = 1024;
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

// The channel a declared channel input reads on this part; nothing for an
// optional input that cannot be bound.
std::expected<std::optional<Channel>, ScriptError> resolve_channel(const ScriptInputDecl& input,
                                                                   const OutingRunRequest& request,
                                                                   const OutingView& part) {
    const Channel* explicit_channel = nullptr;
    if (auto it = request.args->find(input.name); it != request.args->end())
        explicit_channel = it->second.channel();
    ResolvedChannelInput resolved = resolve_channel_input(input, explicit_channel, part, false);
    if (resolved.result)
        return std::optional<Channel>(std::move(*resolved.result));
    if (resolved.optional)
        return std::nullopt;
    return std::unexpected(
        ScriptError::invalid_script(input.name + ": " + resolved.result.error()));
}

std::expected<std::map<std::string, double>, ScriptError> resolve_numbers(
    const ScriptMeta& meta, const OutingRunRequest& request) {
    std::map<std::string, double> numbers;
    for (const auto& input : meta.inputs) {
        if (!input.number())
            continue;
        std::optional<double> explicit_value;
        if (auto it = request.args->find(input.name);
            it != request.args->end() && it->second.number()) {
            explicit_value = *it->second.number();
        }
        auto value = resolve_number_input(input, explicit_value, *request.settings);
        if (!value)
            return std::unexpected(ScriptError::invalid_script(value.error()));
        numbers.emplace(input.name, *value);
    }
    return numbers;
}

ExecutionInstant deadline_after(std::chrono::nanoseconds limit) {
    ExecutionInstant now = execution_clock_tick(std::chrono::steady_clock::now());
    return limit > ExecutionInstant::max() - now ? ExecutionInstant::max() : now + limit;
}

struct InputColumn {
    std::string name;
    Channel channel;
    bool optional = false;
    Column values;
};

}  // namespace

struct ScriptRun::State {
    OutingRunRequest request;
    CancelFlag cancel;
    SharedScriptMeta meta;
    MemoryReservation state_memory;
    std::vector<MemoryReservation> output_memory;
    std::unique_ptr<ScriptSession> session;
    bool inputs_resolved = false;
    std::vector<InputColumn> inputs;  // name order
    OutingRunOutput output;
    std::size_t delivered = 0;
    std::size_t merged = 0;
    bool done = false;
    std::shared_ptr<const OutingRunOutput> final_output;  // once done
    ScriptSample sample;
    SampleBlock block;  // rows waiting to be pushed together
    ScriptOutputs taken;
    std::size_t placed_row = 0;  // where the latest emission landed: the next search starts there
    // Laps of a math script, found from the outing's own finish point.
    bool lap_detection_set_up = false;
    std::optional<LapDetector> detector;
    std::vector<Lap> laps;
    std::vector<const Lap*> execution_laps;  // detected, then the lap in progress
    std::vector<double> lap_start_times;
    std::optional<Lap> current_lap;
    std::optional<double> start_unix_seconds;  // of the outing's recorded start
    std::optional<std::chrono::steady_clock::time_point> preview_deadline;  // of this pass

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

    void detect_laps(const OutingView& part, std::size_t end) {
        if (meta->kind != ScriptKind::Math || part.parts().empty())
            return;
        const TelemetryFile& file = part.parts().front().file;
        if (!lap_detection_set_up) {
            lap_detection_set_up = true;
            if (auto finish = file.finish_point()) {
                detector = LapDetector::from_points(std::make_shared<const TelemetryFile>(file),
                                                    *finish, {*finish});
            }
        }
        if (!detector)
            return;
        for (Lap& lap : detector->advance_to(end))
            laps.push_back(std::move(lap));
        current_lap = detector->current_lap();
        execution_laps.clear();
        lap_start_times.clear();
        for (const Lap& lap : laps)
            execution_laps.push_back(&lap);
        if (current_lap)
            execution_laps.push_back(&*current_lap);
        for (const Lap* lap : execution_laps)
            lap_start_times.push_back(file.time_at_index(lap->start));
    }

    // The lap holding row r: the first whose end is not before r, when it
    // has begun by then.
    std::optional<std::size_t> lap_of_row(std::size_t r) const {
        double row = static_cast<double>(r);
        auto it = std::lower_bound(execution_laps.begin(), execution_laps.end(), row,
                                   [](const Lap* lap, double value) { return lap->end < value; });
        if (it == execution_laps.end() || (*it)->start > row)
            return std::nullopt;
        return static_cast<std::size_t>(it - execution_laps.begin());
    }

    void fill_lap_fields(std::size_t r, double t) {
        auto lap = lap_of_row(r);
        if (!lap) {
            sample.lap.reset();
            sample.lap_start_time.reset();
            sample.lap_time.reset();
            sample.lap_boundary_verified = false;
            return;
        }
        sample.lap = static_cast<std::uint32_t>(*lap + 1);
        sample.lap_start_time = lap_start_times[*lap];
        sample.lap_time = t - lap_start_times[*lap];
        sample.lap_boundary_verified = execution_laps[*lap]->starts_at_finish;
    }

    std::expected<void, ScriptError> resolve_inputs(const OutingView& part) {
        for (const auto& input : meta->inputs) {
            if (!input.channel())
                continue;
            auto channel = resolve_channel(input, request, part);
            if (!channel)
                return std::unexpected(channel.error());
            if (*channel)
                inputs.push_back({input.name, std::move(**channel), input.channel()->optional, {}});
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

    // The input columns for the rows up to `end`, read again when rows came.
    std::expected<void, ScriptError> read_inputs(const OutingView& part, std::size_t end) {
        for (auto& input : inputs) {
            if (input.values.size() >= end)
                continue;
            auto column = evaluate_channel(input.channel, part, {});
            if (!column && !input.optional) {
                return std::unexpected(ScriptError::invalid_script(
                    input.name + ": Channel is unavailable in this outing"));
            }
            input.values = column ? std::move(*column) : Column(end);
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
        output.slots.extend_to(rows);
        // The rows' times are charged above: hold them in one block, which
        // grows at least twofold when an outing grows by a few rows at a time.
        if (rows > output.sample_times.capacity())
            output.sample_times.reserve(std::max(rows, 2 * output.sample_times.capacity()));
        return {};
    }

    std::expected<void, ScriptError> collect() {
        session->take_outputs_into(taken);
        for (const EmittedValue& emitted : taken.values) {
            auto row = row_for_timestamp_from(output.sample_times, emitted.timestamp, placed_row);
            if (!row) {
                return std::unexpected(
                    ScriptError::invalid_script("Math output must use an input sample timestamp"));
            }
            if (auto recorded = output.slots.record(*row, emitted.value); !recorded)
                return recorded;
            placed_row = *row;
        }
        std::uint64_t count = taken.values.size();
        session->refill_native_output(
            count > UINT64_MAX / kEmittedValueCost ? UINT64_MAX : count * kEmittedValueCost);
        for (auto& event : taken.events)
            output.events.push_back(std::move(event));
        return {};
    }

    std::expected<void, ScriptError> check_stop(std::size_t row, ExecutionInstant deadline) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::unexpected(ScriptError::cancelled());
        if (preview_deadline && std::chrono::steady_clock::now() > *preview_deadline)
            return std::unexpected(run_limit_error(RunLimit::PreviewExecution));
        if (row % kDeadlineCheckRows == 0 &&
            execution_clock_tick(std::chrono::steady_clock::now()) > deadline) {
            return std::unexpected(ScriptError::time_limit());
        }
        return {};
    }

    std::expected<void, ScriptError> push_row(const OutingView& part, std::size_t r, double t) {
        output.sample_times.push_back(t);
        sample.time = t;
        sample.distance_traveled = part.distance_traveled(r);
        sample.track_distance = part.track_distance(r);
        fill_lap_fields(r, t);
        sample.unix_time =
            start_unix_seconds ? std::optional(*start_unix_seconds + t) : std::nullopt;
        for (std::size_t c = 0; c < inputs.size(); ++c) {
            const Column& column = inputs[c].values;
            sample.channels[c].second = r < column.size() ? column[r] : std::nullopt;
        }
        block.append(sample);
        // A bounded pass checks its time before every row, so it pushes each
        // row on its own.
        if (block.size() >= kBlockRows || preview_deadline)
            return flush();
        return {};
    }

    // Pushes the waiting rows; what they emitted is placed first, so that a
    // misplaced output of an earlier row is reported before a later failure.
    std::expected<void, ScriptError> flush() {
        if (block.size() == 0)
            return {};
        auto pushed = session->push_samples(block);
        block.clear();
        auto collected = collect();
        if (!collected)
            return collected;
        return pushed;
    }

    // Rows delivered..end-1: gaps at discontinuities, equal times merged into
    // the later row, one sample per distinct time.
    std::expected<void, ScriptError> feed(const OutingView& part, std::size_t end,
                                          ExecutionInstant deadline) {
        std::span<const double> times = part.times();
        std::vector<std::uint64_t> gaps;
        if (!part.parts().empty())
            gaps = part.parts().front().file.discontinuities_in(delivered, end);
        std::size_t next_gap = 0;
        for (std::size_t r = delivered; r < end; ++r) {
            if (auto stopped = check_stop(r, deadline); !stopped)
                return stopped;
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

    std::shared_ptr<const OutingRunOutput> snapshot() const {
        if (final_output)
            return final_output;
        auto copy = std::make_shared<OutingRunOutput>();
        copy->sample_times = output.sample_times;
        copy->slots = output.slots;
        copy->events = output.events;
        return copy;
    }
};

ScriptRun::ScriptRun(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScriptRun::~ScriptRun() = default;
ScriptRun::ScriptRun(ScriptRun&&) noexcept = default;
ScriptRun& ScriptRun::operator=(ScriptRun&&) noexcept = default;

std::expected<ScriptRun, ScriptError> ScriptRun::prepare(const OutingRunRequest& request,
                                                         const CancelFlag& cancel) {
    CancelSlot slot(cancel);
    auto state = std::make_unique<State>();
    state->request = request;
    state->cancel = cancel;
    auto state_memory = reserve_script_memory(request.limits.per_call.memory_limit);
    if (!state_memory)
        return std::unexpected(state_memory.error());
    state->state_memory = std::move(*state_memory);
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
    return ScriptRun(std::move(state));
}

namespace {

bool preview_expired(const PreviewLimits& preview) {
    return preview.deadline && std::chrono::steady_clock::now() > *preview.deadline;
}

// Charges a bounded pass's inputs: a fixed part, a part per channel input and
// a value slot per row for every input that is itself a script.
std::expected<void, ScriptError> charge_preview_inputs(const PreviewLimits& preview,
                                                       const std::vector<InputColumn>& inputs,
                                                       std::size_t rows) {
    if (!preview.deadline)
        return {};
    std::uint64_t needed = kInputStorageBaseBytes + inputs.size() * kInputStoragePerChannelBytes;
    if (preview.input_storage_bytes < needed)
        return std::unexpected(run_limit_error(RunLimit::NativeInputStorage));
    std::uint64_t left = preview.input_storage_bytes - needed;
    for (const auto& input : inputs) {
        const MathChannel* math = input.channel.unsmoothed().math();
        if (!math || !math->scripted_channel())
            continue;
        std::uint64_t nested = rows * kNestedInputBytesPerRow;
        if (left < nested)
            return std::unexpected(run_limit_error(RunLimit::NestedScriptInputStorage));
        left -= nested;
    }
    return {};
}

}  // namespace

std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> ScriptRun::execute(
    const OutingView& part, bool final, std::optional<std::size_t> row_limit,
    const PreviewLimits& preview) {
    State& s = *state_;
    if (preview_expired(preview))
        return std::unexpected(run_limit_error(RunLimit::PreviewExecution));
    CancelSlot slot(s.cancel);
    ExecutionInstant deadline = deadline_after(s.request.limits.overall);
    s.session->set_overall_deadline(deadline);
    std::span<const double> times = part.times();
    std::size_t end = final && row_limit ? std::min(*row_limit, times.size()) : times.size();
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
        if (auto resolved = s.resolve_inputs(part); !resolved)
            return std::unexpected(resolved.error());
    }
    if (auto charged = charge_preview_inputs(preview, s.inputs, times.size()); !charged)
        return std::unexpected(charged.error());
    s.preview_deadline = preview.deadline;
    s.detect_laps(part, end);
    if (auto reserved = s.reserve_rows(end); !reserved)
        return std::unexpected(reserved.error());
    if (auto read = s.read_inputs(part, end); !read)
        return std::unexpected(read.error());
    if (auto fed = s.feed(part, end, deadline); !fed)
        return std::unexpected(fed.error());
    if (final && end == times.size()) {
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

RunOutputValue run_output_at(const OutingRunOutput& output, double local_time) {
    if (output.sample_times.empty() ||
        local_time > output.sample_times.back() + kOutputTimeTolerance)
        return RunOutputEnd{};
    auto row = row_for_timestamp(output.sample_times, local_time);
    if (!row)
        return std::optional<double>();
    return output.slots.value(*row);
}

RunOutputValue RunOutputCursor::at(double local_time) {
    const std::vector<double>& times = output_->sample_times;
    if (times.empty() || local_time > times.back() + kOutputTimeTolerance)
        return RunOutputEnd{};
    if (next_ > 0 && times[next_ - 1] > local_time + kOutputTimeTolerance)
        next_ = 0;  // the times went back: start over
    while (next_ < times.size() && times[next_] < local_time - kOutputTimeTolerance)
        ++next_;
    // The candidates are the samples from here that lie within the tolerance.
    std::optional<std::size_t> best;
    double best_distance = kOutputTimeTolerance;
    for (std::size_t k = next_; k < times.size() && times[k] <= local_time + kOutputTimeTolerance;
         ++k) {
        double distance = std::fabs(times[k] - local_time);
        // Of two samples equally near, the earlier one, as row_for_timestamp.
        if (distance < best_distance || (!best && distance <= best_distance)) {
            best_distance = distance;
            best = k;
        }
    }
    if (!best)
        return std::optional<double>();
    return output_->slots.value(*best);
}

std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute_script_on_outing(
    const OutingRunRequest& request, const OutingView& part, const CancelFlag& cancel) {
    auto run = ScriptRun::prepare(request, cancel);
    if (!run)
        return std::unexpected(run.error());
    return run->execute(part, true);
}

}  // namespace kelvanor::telemetry::scripting
