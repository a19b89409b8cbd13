// What an export keeps of a replay: the processed rows of the selected lap
// with the script's output at each, every emitted value and every event of
// the lap's window.
#include "script_export_rows.hpp"

#include <span>

#include "kelvanor-analysis-core/events/event_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
using Slots = telemetry::scripting::CapturedOutputSlots;

// Rows between two looks at the deadline.
constexpr std::uint64_t slice_stride = 256;
// Working storage is estimated as a flat number of bytes for each row and each event, plus a fixed
// reserve of 1 MiB.
constexpr std::uint64_t row_estimate_bytes = 40;
constexpr std::uint64_t event_estimate_bytes = 16;
constexpr std::uint64_t spare_bytes = 1'048'576;

ApplicationError invalid(std::string message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

bool in_window(const std::optional<LapWindow>& window, double time) {
    return !window || window->contains(time);
}

// Each selected row falls in exactly one class, so values + explicit_missing + unemitted equals
// rows.
struct Coverage {
    std::uint64_t rows = 0;
    std::uint64_t values = 0;
    std::uint64_t explicit_missing = 0;
    std::uint64_t unemitted = 0;
    Json discontinuities = Json::array();  // timestamps of the rows that start one
};

// The rows of the window, each looked up at its exact time among the run's
// outputs, which lie in ascending time as the rows do.
std::expected<Coverage, ApplicationError> cover_rows(const ExportPresentation& p) {
    const std::span<const double> times = p.outing.times();
    const auto& output = *p.outcome.output;
    const std::span<const double> output_times = output.sample_times.span();
    Coverage coverage;
    std::size_t slot = 0;
    for (std::uint64_t row = 0; row < p.outcome.processed && row < times.size(); ++row) {
        // Counts file rows rather than selected ones, so the deadline is also checked while
        // passing over a long stretch outside the window.
        if (row % slice_stride == 0) {
            if (auto slice = check_preview_slice(p.deadline); !slice) {
                return std::unexpected(std::move(slice.error()));
            }
        }
        const double time = times[row];
        if (!in_window(p.window, time)) {
            continue;
        }
        if (p.file.is_discontinuity(row)) {
            coverage.discontinuities.push_back(time);
        }
        ++coverage.rows;
        // The slot just moves forward, which keeps the walk linear. With outputs at 1.0 and 3.0,
        // the row at 2.0 advances to 3.0, finds no equal time and counts as unemitted; the row at
        // 3.0 then matches that same slot.
        while (slot < output_times.size() && output_times[slot] < time) {
            ++slot;
        }
        const bool found = slot < output_times.size() && output_times[slot] == time;
        // A row without an output of its own is treated like a slot that was never written, while
        // a Gap is a missing value the script emitted on purpose.
        const Slots::State state = found ? output.slots.state(slot) : Slots::State::Pending;
        if (state == Slots::State::Value) {
            ++coverage.values;
        } else if (state == Slots::State::Gap) {
            ++coverage.explicit_missing;
        } else {
            ++coverage.unemitted;
        }
    }
    return coverage;
}

std::expected<void, ApplicationError> check_presentation(std::uint64_t rows, std::uint64_t events,
                                                         const AnalysisLimits& limits) {
    const auto refused = [&] {
        return std::unexpected(invalid("Preview presentation exceeds " +
                                       std::to_string(limits.presentation_bytes / 1'048'576) +
                                       " MiB of working storage. Select a smaller lap or narrow "
                                       "the script output."));
    };
    const auto row_bytes = checked_product(rows, row_estimate_bytes);
    const auto event_bytes = checked_product(events, event_estimate_bytes);
    // Each product and each sum is tested before use, so an enormous count is refused instead of
    // wrapping to a small need.
    if (!row_bytes || !event_bytes || *row_bytes > UINT64_MAX - *event_bytes) {
        return refused();
    }
    const std::uint64_t need = *row_bytes + *event_bytes;
    // For 100,000 rows and 1,000 events the need is 4,000,000 + 16,000 bytes, and with the reserve
    // 5,064,576 must be within the limit.
    if (need > UINT64_MAX - spare_bytes || need + spare_bytes > limits.presentation_bytes) {
        return refused();
    }
    return {};
}

Json emissions_in(const ExportPresentation& p) {
    const auto& output = *p.outcome.output;
    Json emissions = Json::array();
    // Walks the output slots, not the rows: a Gap is exported as null, and a slot still Pending is
    // left out.
    for (std::size_t slot = 0; slot < output.sample_times.size(); ++slot) {
        const Slots::State state = output.slots.state(slot);
        if (state == Slots::State::Pending || !in_window(p.window, output.sample_times[slot])) {
            continue;
        }
        Json emission = Json::object();
        emission["timestamp"] = output.sample_times[slot];
        emission["value"] =
            state == Slots::State::Value ? Json(output.slots.stored_value(slot)) : Json(nullptr);
        emissions.push_back(std::move(emission));
    }
    return emissions;
}

Json events_in(const ExportPresentation& p) {
    Json events = Json::array();
    for (const auto& event : p.outcome.output->events) {
        // Keeps events that overlap the window, ends included. For a window from 10 to 20, an
        // event from 8 to 12 stays and one from 5 to 9 goes.
        if (!p.window ||
            (event.timestamp <= p.window->end && p.window->start <= event.effective_end())) {
            events.push_back(event_to_json(event));
        }
    }
    return events;
}

Json coverage_json(const Coverage& coverage) {
    Json object = Json::object();
    object["selected_samples"] = coverage.rows;
    object["value_count"] = coverage.values;
    object["explicit_missing_count"] = coverage.explicit_missing;
    object["unemitted_count"] = coverage.unemitted;
    // No selected rows means no fraction, hence null instead of a division by zero; 3 values in 4
    // rows give 0.75.
    object["valid_fraction"] =
        coverage.rows == 0
            ? Json(nullptr)
            : Json(static_cast<double>(coverage.values) / static_cast<double>(coverage.rows));
    object["discontinuity_count"] = coverage.discontinuities.size();
    return object;
}

}  // namespace

// Fills in the caller's object and returns it, or returns the first refusal in its place. The
// outcome must hold an output, since the steps below read it directly.
Outcome present_script_export(Json object, const ExportPresentation& p) {
    const ReplayOutcome& outcome = p.outcome;
    auto coverage = cover_rows(p);
    if (!coverage) {
        return std::unexpected(std::move(coverage.error()));
    }
    // Counts all events of the run, including those outside the window, so the estimate is on the
    // high side for a single lap.
    if (auto fits = check_presentation(coverage->rows, outcome.output->events.size(), p.limits);
        !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    object["status"] = outcome.complete ? "complete" : outcome.processed == 0 ? "pending" : "live";
    insert_callback_statistics(object, outcome.processed, outcome.duplicates);
    // Both counts are unsigned: with 10 confirmed and 12 processed rows a plain subtraction would
    // wrap, so the result is held at 0.
    object["pending_callback_rows"] =
        p.confirmed > outcome.processed ? p.confirmed - outcome.processed : 0;
    object["coverage"] = coverage_json(*coverage);
    object["diagnostics"] = Json::array();
    Json emissions = emissions_in(p);
    Json events = events_in(p);
    // An export over the limit is refused as a whole, never shortened, which is why sparsified and
    // events_truncated are fixed to false below.
    if (emissions.size() + events.size() > p.limits.max_export_items) {
        return std::unexpected(invalid("Script exports support at most " +
                                       std::to_string(p.limits.max_export_items) +
                                       " selected output values and events. Select a lap or "
                                       "narrow the script output."));
    }
    object["emissions"] = std::move(emissions);
    object["sparsified"] = false;
    object["emission_semantics"] = "exact_callback_timestamps_last_value_per_timestamp";
    object["source_discontinuity_timestamps"] = std::move(coverage->discontinuities);
    // Taken before the move, which leaves nothing dependable to count.
    const std::size_t kept = events.size();
    object["events"] = std::move(events);
    object["event_count"] = kept;
    object["events_truncated"] = false;
    object["execution_ms"] = execution_ms_since(p.start);
    // A last look at the deadline: a result finished too late is given up even though it is fully
    // built.
    if (auto slice = check_preview_slice(p.deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    return object;
}

}  // namespace kelvanor::analysis
