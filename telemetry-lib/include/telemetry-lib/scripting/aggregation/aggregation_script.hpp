#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"
#include "telemetry-lib/scripting/aggregation/channel_samples.hpp"
#include "telemetry-lib/scripting/cancel_flag.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {

// Number arguments of an aggregation script, by input name.
using AggregationArguments = std::map<std::string, double, std::less<>>;

// Counts a sample handed to a range's script in its bookkeeping: the time it covers since the
// previous sample, and the previous and last samples. Shared by the range itself and by the
// copy a block of rows keeps in registers.
template <class Bookkeeping>
void count_range_sample(Bookkeeping& range, double time, double value) {
    range.covered_time += range.has_previous ? time - range.previous_time : 0.0;
    range.has_previous = true;
    range.previous_time = time;
    range.previous_value = value;
    range.has_last = true;
    range.last_time = time;
    ++range.sample_count;
}

// The state of one range between calls. Must be dropped before its script.
struct AggregationRange {
    LuaRef state;
    bool has_previous = false;
    double previous_time = 0.0;
    double previous_value = 0.0;
    bool has_last = false;
    double last_time = 0.0;
    std::uint64_t sample_count = 0;
    double covered_time = 0.0;  // sum of dt over the accepted samples
    bool gap_pending = false;
    bool failed = false;

    // Counts a sample the script was handed.
    void take_sample(double time, double value) { count_range_sample(*this, time, value); }
};

struct AggregationRangeResult {
    std::optional<double> value;
    double covered_time = 0.0;
};

// A loaded aggregation script: reduces ranges of samples to one number through
// init, on_sample, on_gap and result. One script serves many ranges, on one
// thread at a time.
class AggregationScript {
  public:
    // Runs the source as "aggregation-script", reads its declaration and
    // builds the read-only inputs table from the declared number inputs:
    // `arguments`, else the named settings, else the defaults.
    static std::expected<AggregationScript, ScriptError> load(
        std::string_view source, const script_modules::ScriptModules& modules,
        const AggregationArguments& arguments, const ScriptLimits& limits,
        const ScriptSettings& settings = {});

    AggregationScript(AggregationScript&&) noexcept;
    ~AggregationScript();

    std::expected<AggregationRange, ScriptError> start_range();
    // Feeds samples in order; a failed callback marks the range failed for good.
    std::expected<void, ScriptError> push_samples(AggregationRange& range,
                                                  std::span<const TimedSample> samples,
                                                  const ChannelSamples& channels);
    std::expected<AggregationRangeResult, ScriptError> finish_range(AggregationRange& range);
    // start, push everything, finish; stops at the first failure.
    std::expected<AggregationRangeResult, ScriptError> evaluate_range(
        std::span<const TimedSample> samples, const ChannelSamples& channels);

    const SharedScriptMeta& declaration() const;
    const std::vector<std::string>& channel_input_names() const;
    // A deadline that no callback passes, in addition to the per-call limit.
    void set_overall_deadline(std::optional<ExecutionInstant> deadline);

    struct Impl;

  private:
    explicit AggregationScript(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvanor::telemetry::scripting
