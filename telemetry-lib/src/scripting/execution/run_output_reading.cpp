// Reading a run's output back at the times of its part's rows.
#include <cmath>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/execution/sparse_output_channel.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"

namespace kelvanor::telemetry::scripting {

RunOutputCursor::RunOutputCursor(const OutingRunOutput& output) : output_(&output) {}
RunOutputCursor::~RunOutputCursor() = default;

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
    // A row whose slot holds a value or nil reads it; any other reads the line between the
    // outputs around its time.
    if (output_->slots.state(*best) != CapturedOutputSlots::State::Pending)
        return output_->slots.value(*best);
    if (!sparse_)
        sparse_ = std::make_unique<SparseOutputChannel>(*output_);
    return sparse_->value_at_time(times[*best]);
}

}  // namespace kelvanor::telemetry::scripting
