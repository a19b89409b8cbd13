#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/scripting/session/script_outputs.hpp"

namespace kelvanor::telemetry::scripting {

// One sample pushed into a session. `channels` holds the declared input
// aliases in name order, each with its value in canonical units (absent: the
// script reads nil).
struct ScriptSample {
    std::optional<double> unix_time;
    std::optional<double> lap_time;
    std::optional<double> distance_traveled;
    std::optional<double> track_distance;
    std::optional<double> lap_start_time;
    std::optional<double> track_length;
    std::optional<std::uint32_t> lap;
    double time = 0.0;
    std::vector<std::pair<std::string, std::optional<double>>> channels;
    bool lap_boundary_verified = false;
};

// Consecutive samples as columns, the cheap way to push many rows at once.
// Absent values are NaN; `lap_boundary_verified` holds 0 or 1; channel
// columns follow `channel_names`, which every sample of the block shares.
struct SampleBlock {
    std::vector<std::string> channel_names;
    std::vector<double> time;
    std::vector<double> unix_time;
    std::vector<double> distance_traveled;
    std::vector<double> track_distance;
    std::vector<double> lap_start_time;
    std::vector<double> lap_boundary_verified;
    std::vector<double> track_length;
    std::vector<double> lap;
    std::vector<double> lap_time;
    std::vector<std::vector<double>> channels;

    std::size_t size() const { return time.size(); }
    // Empties the rows, keeping the names and the capacity.
    void clear();
    // Appends a sample whose channels have the block's names; a NaN or
    // non-finite value reads as absent, as push_sample passes it.
    void append(const ScriptSample& sample);
    ScriptSample sample(std::size_t row) const;
    // The columns in the order the block path hands them to the engine.
    std::vector<std::span<const double>> columns() const;
};

// Where `sample.predefined` looks its names up. Without one every lookup is nil.
class PredefinedSource {
  public:
    virtual ~PredefinedSource() = default;
    virtual std::optional<double> value(std::string_view name) = 0;
    // The same, for sources whose lookup can fail: the text becomes the
    // script's runtime error.
    virtual std::expected<std::optional<double>, std::string> lookup(std::string_view name) {
        return value(name);
    }
};

// One streaming run of a math or events script: samples, gaps and the end are
// pushed one at a time, and the emissions of each push wait in the outputs
// until the owner takes them. Single-threaded; owned by its opener.
class ScriptSession {
  public:
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Creates the engine, runs the source as "telemetry-script", reads its
    // declaration, refuses aggregation scripts and calls `init(params)`, whose
    // result must be a table. `name` prefixes event identifiers.
    static std::expected<std::unique_ptr<ScriptSession>, ScriptError> open(
        std::string_view source, const script_modules::ScriptModules& modules,
        const std::map<std::string, double>& numeric_inputs, std::string name,
        const ScriptLimits& limits);

    // Refuses a time that is not finite or not later than the latest input
    // (the session stays usable); calls on_lap on a lap change, then on_sample.
    // The sample's `predefined` reads `predefined` for as long as the script
    // keeps the sample; without one every name reads nil.
    std::expected<void, ScriptError> push_sample(
        const ScriptSample& sample, std::shared_ptr<PredefinedSource> predefined = nullptr);
    // Pushes the block's rows in order exactly as push_sample would, one
    // after another, but runs them in batches inside the engine. Stops at the
    // first refusal or failure, like push_sample; `pushed` counts the rows
    // whose callbacks completed.
    std::expected<void, ScriptError> push_samples(const SampleBlock& block,
                                                  std::size_t* pushed = nullptr);
    std::expected<void, ScriptError> push_gap(std::optional<double> after, std::string_view reason);
    // Calls on_end once; a second finish does nothing.
    std::expected<void, ScriptError> finish();

    // Caps every later per-callback deadline.
    void set_overall_deadline(ExecutionInstant deadline);
    // Lowers the native output budget to at most `bytes`.
    void limit_native_output(std::uint64_t bytes);
    // Gives back bytes to the budget, saturating.
    void refill_native_output(std::uint64_t bytes);
    std::uint64_t native_output_budget() const;

    // Moves the buffered emissions out, leaving the buffer empty.
    ScriptOutputs take_outputs();
    // The same into `taken` (emptied first), keeping both buffers' capacity.
    void take_outputs_into(ScriptOutputs& taken);

    struct State;

  private:
    explicit ScriptSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kelvanor::telemetry::scripting
