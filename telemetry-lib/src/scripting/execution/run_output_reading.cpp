// Reading a run's output back at the times of its part's rows.
#include <cmath>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"

namespace kelvanor::telemetry::scripting {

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
    std::span<const double> times = output_->sample_times;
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

}  // namespace kelvanor::telemetry::scripting
