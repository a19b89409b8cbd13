#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/execution/calculated_input_cache.hpp"
#include "telemetry-lib/scripting/execution/reference_settings.hpp"
#include "telemetry-lib/scripting/predefined/predefined_lookup.hpp"

namespace kelvanor::telemetry::scripting {

// The key of the lap that spans the whole outing, for rows outside every lap.
inline constexpr std::uint64_t kWholeOutingLapKey = UINT64_MAX;

// The laps a run's rows belong to, pass by pass: a math script's laps found
// as the outing grows (and the lap in progress), an events script's laps as
// the caller gives them, a lap over the whole outing for the rows outside
// them, and the reference lap each lap compares against, shifted by that
// lap's offset.
class RunLaps {
  public:
    // Sets the pass up over rows 0..end-1 of `file`.
    void begin_pass(const TelemetryFile& file, std::size_t end, const ExecutionLaps& pass,
                    bool math);

    // The key of the lap holding row r: the first lap whose end is not before
    // r, when it has begun by then; otherwise the whole-outing lap.
    std::uint64_t key_of_row(std::size_t r) const;
    // The lap of a key; the whole-outing lap for kWholeOutingLapKey.
    const Lap& lap(std::uint64_t key) const;
    double start_time(std::uint64_t key) const;
    // The reference lap compared with the lap of a key; nothing without one.
    const LapView* reference_for(std::uint64_t key);
    bool has_reference() const { return pass_.reference.reference_lap.has_value(); }
    LapAxis axis() const { return pass_.axis; }
    // What a lap's series is computed with: its reference, the axis and the
    // whole-file columns this pass keeps for all its laps.
    LapComputeArgs compute_args(std::uint64_t key) {
        return {reference_for(key), pass_.axis, &file_columns_};
    }

  private:
    void detect(const TelemetryFile& file, std::size_t end);

    bool math_ = true;
    bool detection_set_up_ = false;
    std::optional<LapDetector> detector_;
    std::vector<Lap> detected_;
    std::optional<Lap> current_;
    std::vector<const Lap*> laps_;  // of this pass, in order
    std::vector<double> start_times_;
    Lap whole_;
    double whole_start_time_ = 0.0;
    ExecutionLaps pass_;
    std::map<std::uint64_t, LapHandle> shifted_references_;  // by offset bits
    FileColumnCache file_columns_;
};

// The computed channels `sample.predefined` reads, per lap and name, through
// the run's calculated input cache.
class RunComputedInputs final : public ComputedInputStore {
  public:
    RunComputedInputs(RunLaps& laps, CalculatedInputCache& cache, MandatoryChannelNames names)
        : laps_(laps), cache_(cache), names_(std::move(names)) {}

    std::expected<const Column*, ScriptError> values(std::uint64_t lap_key, std::string_view name,
                                                     std::size_t row_count) override;

  private:
    RunLaps& laps_;
    CalculatedInputCache& cache_;
    MandatoryChannelNames names_;
    Column none_;
};

}  // namespace kelvanor::telemetry::scripting
