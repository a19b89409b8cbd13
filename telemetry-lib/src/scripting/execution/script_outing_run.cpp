// The per-outing execution of a script: inputs bound once, one sample per
// distinct row time, outputs placed on their rows after every push.
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"

#include <algorithm>
#include <cmath>

#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Rows between two readings of the clock for the overall deadline.
constexpr std::size_t kDeadlineCheckRows = 256;
// Bytes kept per input row: its time and its output slot.
constexpr std::uint64_t kOutputBytesPerRow = sizeof(double) * 2 + 1;

struct PreparedInputs {
    std::map<std::string, double> numbers;
    std::vector<std::pair<std::string, Column>> channels;  // name order
};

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

std::expected<std::optional<Column>, ScriptError> channel_column(const ScriptInputDecl& input,
                                                                 const OutingRunRequest& request,
                                                                 const OutingView& part) {
    std::optional<ScriptArgBinding> bound;
    if (auto it = request.args->find(input.name); it != request.args->end())
        bound = it->second;
    const Channel* explicit_channel = bound ? bound->channel() : nullptr;
    ResolvedChannelInput resolved = resolve_channel_input(input, explicit_channel, part, false);
    if (!resolved.result) {
        if (resolved.optional)
            return std::nullopt;
        return std::unexpected(
            ScriptError::invalid_script(input.name + ": " + resolved.result.error()));
    }
    auto column = evaluate_channel(*resolved.result, part, {});
    if (!column && !resolved.optional) {
        return std::unexpected(
            ScriptError::invalid_script(input.name + ": Channel is unavailable in this outing"));
    }
    return column;
}

std::expected<PreparedInputs, ScriptError> prepare_inputs(const ScriptMeta& meta,
                                                          const OutingRunRequest& request,
                                                          const OutingView& part) {
    PreparedInputs prepared;
    for (const auto& input : meta.inputs) {
        if (input.number()) {
            std::optional<double> explicit_value;
            if (auto it = request.args->find(input.name);
                it != request.args->end() && it->second.number()) {
                explicit_value = *it->second.number();
            }
            auto value = resolve_number_input(input, explicit_value, *request.settings);
            if (!value)
                return std::unexpected(ScriptError::invalid_script(value.error()));
            prepared.numbers.emplace(input.name, *value);
            continue;
        }
        auto column = channel_column(input, request, part);
        if (!column)
            return std::unexpected(column.error());
        if (*column)
            prepared.channels.emplace_back(input.name, std::move(**column));
    }
    std::sort(prepared.channels.begin(), prepared.channels.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return prepared;
}

// Takes the session's emissions after a push and places them.
class OutputCollector {
  public:
    OutputCollector(ScriptSession& session, OutingRunOutput& output)
        : session_(session), output_(output) {}

    std::expected<void, ScriptError> collect() {
        session_.take_outputs_into(taken_);
        ScriptOutputs& taken = taken_;
        for (const EmittedValue& emitted : taken.values) {
            auto row = row_for_timestamp(output_.sample_times, emitted.timestamp);
            if (!row) {
                return std::unexpected(
                    ScriptError::invalid_script("Math output must use an input sample timestamp"));
            }
            if (auto recorded = output_.slots.record(*row, emitted.value); !recorded)
                return recorded;
        }
        std::uint64_t count = taken.values.size();
        session_.refill_native_output(
            count > UINT64_MAX / kEmittedValueCost ? UINT64_MAX : count * kEmittedValueCost);
        for (auto& event : taken.events)
            output_.events.push_back(std::move(event));
        return {};
    }

  private:
    ScriptSession& session_;
    OutingRunOutput& output_;
    ScriptOutputs taken_;  // reused between pushes
};

// Walks the rows: gaps at discontinuities, equal times merged into the later
// row, one sample per distinct time.
class RowFeeder {
  public:
    RowFeeder(ScriptSession& session, OutingRunOutput& output, const OutingView& part,
              const PreparedInputs& inputs, const CancelFlag& cancel, ExecutionInstant deadline)
        : session_(session),
          output_(output),
          collector_(session, output),
          part_(part),
          inputs_(inputs),
          cancel_(cancel),
          deadline_(deadline) {
        if (!part.parts().empty())
            discontinuities_ = part.parts().front().file.discontinuities();
        for (const auto& [name, column] : inputs.channels)
            sample_.channels.emplace_back(name, std::nullopt);
    }

    std::expected<void, ScriptError> run() {
        std::span<const double> times = part_.times();
        std::size_t next_gap = 0;
        for (std::size_t r = 0; r < times.size(); ++r) {
            if (auto stopped = check_stop(r); !stopped)
                return stopped;
            double t = times[r];
            if (!std::isfinite(t) || (r > 0 && times[r - 1] > t)) {
                return std::unexpected(ScriptError::invalid_script(
                    "Input row " + std::to_string(r) +
                    " has a non-finite or backwards timestamp (" + time_text(t) + ")."));
            }
            while (next_gap < discontinuities_.size() && discontinuities_[next_gap] < r)
                ++next_gap;
            if (next_gap < discontinuities_.size() && discontinuities_[next_gap] == r) {
                if (auto gap = session_.push_gap(t, "telemetry discontinuity"); !gap)
                    return gap;
                if (auto collected = collector_.collect(); !collected)
                    return collected;
            }
            if (r + 1 < times.size() && times[r + 1] == t)
                continue;
            if (auto pushed = push_row(r, t); !pushed)
                return pushed;
        }
        if (auto finished = session_.finish(); !finished)
            return finished;
        return collector_.collect();
    }

  private:
    std::expected<void, ScriptError> check_stop(std::size_t row) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            return std::unexpected(ScriptError::cancelled());
        if (row % kDeadlineCheckRows == 0 &&
            execution_clock_tick(std::chrono::steady_clock::now()) > deadline_) {
            return std::unexpected(ScriptError::time_limit());
        }
        return {};
    }

    std::expected<void, ScriptError> push_row(std::size_t r, double t) {
        output_.sample_times.push_back(t);
        sample_.time = t;
        sample_.distance_traveled = part_.distance_traveled(r);
        sample_.track_distance = part_.track_distance(r);
        for (std::size_t c = 0; c < inputs_.channels.size(); ++c) {
            const Column& column = inputs_.channels[c].second;
            sample_.channels[c].second = r < column.size() ? column[r] : std::nullopt;
        }
        if (auto pushed = session_.push_sample(sample_); !pushed)
            return pushed;
        return collector_.collect();
    }

    ScriptSession& session_;
    OutingRunOutput& output_;
    OutputCollector collector_;
    const OutingView& part_;
    const PreparedInputs& inputs_;
    const CancelFlag& cancel_;
    ExecutionInstant deadline_;
    std::vector<std::uint64_t> discontinuities_;
    ScriptSample sample_;
};

ExecutionInstant deadline_after(std::chrono::nanoseconds limit) {
    ExecutionInstant now = execution_clock_tick(std::chrono::steady_clock::now());
    return limit > ExecutionInstant::max() - now ? ExecutionInstant::max() : now + limit;
}

}  // namespace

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

std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute_script_on_outing(
    const OutingRunRequest& request, const OutingView& part, const CancelFlag& cancel) {
    CancelSlot slot(cancel);
    ExecutionInstant deadline = deadline_after(request.limits.overall);
    std::size_t rows = part.times().size();
    auto state_memory = reserve_script_memory(request.limits.per_call.memory_limit);
    if (!state_memory)
        return std::unexpected(state_memory.error());
    auto output_memory = reserve_script_memory(rows * kOutputBytesPerRow);
    if (!output_memory)
        return std::unexpected(output_memory.error());
    auto meta = parse_script_meta_cached(request.source, request.modules, kDeclarationLimits);
    if (!meta)
        return std::unexpected(meta.error());
    auto inputs = prepare_inputs(**meta, request, part);
    if (!inputs)
        return std::unexpected(inputs.error());
    auto session = ScriptSession::open(request.source, request.modules, inputs->numbers,
                                       request.name, request.limits.per_call);
    if (!session)
        return std::unexpected(session.error());
    (*session)->set_overall_deadline(deadline);
    auto output = std::make_shared<OutingRunOutput>();
    output->slots = CapturedOutputSlots(rows);
    output->sample_times.reserve(rows);
    RowFeeder feeder(**session, *output, part, *inputs, cancel, deadline);
    if (auto ran = feeder.run(); !ran)
        return std::unexpected(ran.error());
    output->held = std::move(*output_memory);
    return output;
}

}  // namespace kelvanor::telemetry::scripting
