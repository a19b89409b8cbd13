// What a preview or an export keeps of a replay: the processed rows of the
// selected lap with the script's output at each, then a curve of them or
// every emitted value, and the events of the lap's window.
#include "script_preview_rows.hpp"

#include <new>
#include <span>

#include "kelvanor-analysis-core/events/event_json.hpp"
#include "kelvanor-analysis-core/series/display_sampling.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
using Slots = telemetry::scripting::CapturedOutputSlots;

// Deadline checks come once per this many file rows, in the counting pass as well as in the
// collecting one.
constexpr std::uint64_t slice_stride = 256;
// These flat byte costs stand in for the real storage of a row and an event; the last constant is
// the 1 MiB kept free on top.
constexpr std::uint64_t row_estimate_bytes = 40;
constexpr std::uint64_t event_estimate_bytes = 16;
constexpr std::uint64_t spare_bytes = 1'048'576;

// Without a window the whole run is selected.
bool in_window(const std::optional<LapWindow>& window, double time) {
    return !window || window->contains(time);
}

// times and outputs run in parallel with one entry per selected row, so both have the length of
// rows. Their index is the position within the selection, not the file row, and discontinuities
// uses the same numbering.
struct Coverage {
    std::uint64_t rows = 0;
    std::uint64_t values = 0;
    std::uint64_t explicit_missing = 0;
    std::uint64_t unemitted = 0;
    std::vector<std::uint64_t> discontinuities;  // positions of the rows that start one
    std::vector<double> times;                   // of the rows
    std::vector<std::optional<double>> outputs;  // the value emitted at each row
};

// The presentation must fit its storage with 1 MiB to spare; checked on the
// counts before any row is kept.
std::expected<void, ApplicationError> check_presentation(std::uint64_t rows, std::uint64_t events,
                                                         const AnalysisLimits& limits);

// A first pass that just counts, so the storage limit can be tested before anything is reserved.
// Its loop bounds and window test must match those in cover_rows, or the count would not fit the
// rows collected there.
std::expected<std::uint64_t, ApplicationError> selected_rows(const PreviewPresentation& p) {
    const std::span<const double> times = p.outing.times();
    std::uint64_t selected = 0;
    for (std::uint64_t row = 0; row < p.outcome.processed && row < times.size(); ++row) {
        if (row % slice_stride == 0) {
            if (auto slice = check_preview_slice(p.deadline); !slice) {
                return std::unexpected(std::move(slice.error()));
            }
        }
        selected += in_window(p.window, times[row]) ? 1 : 0;
    }
    return selected;
}

// The rows of the window, each looked up at its exact time among the run's
// outputs, which lie in ascending time as the rows do.
std::expected<Coverage, ApplicationError> cover_rows(const PreviewPresentation& p) {
    const std::span<const double> times = p.outing.times();
    const auto& output = *p.outcome.output;
    const std::span<const double> output_times = output.sample_times.span();
    const auto selected = selected_rows(p);
    if (!selected) {
        return std::unexpected(std::move(selected.error()));
    }
    // The events counted are those of the entire run, whatever the window, because filtering
    // happens later.
    if (auto fits = check_presentation(*selected, output.events.size(), p.limits); !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    Coverage coverage;
    // The counts fit the storage limit, yet the memory may still be refused:
    // the preview then fails instead of ending the worker.
    try {
        // The exact count is already known, so reserving here makes the two columns claim their
        // memory inside the try block and spares them regrowth in the loop.
        coverage.times.reserve(*selected);
        coverage.outputs.reserve(*selected);
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Preview presentation storage is unavailable."));
    }
    std::size_t slot = 0;
    for (std::uint64_t row = 0; row < p.outcome.processed && row < times.size(); ++row) {
        if (row % slice_stride == 0) {
            if (auto slice = check_preview_slice(p.deadline); !slice) {
                return std::unexpected(std::move(slice.error()));
            }
        }
        const double time = times[row];
        if (!in_window(p.window, time)) {
            continue;
        }
        // Stored before rows is raised, so the position is zero-based: if the window opens at file
        // row 500, a break at row 503 is recorded as 3.
        if (p.file.is_discontinuity(row)) {
            coverage.discontinuities.push_back(coverage.rows);
        }
        ++coverage.rows;
        coverage.times.push_back(time);
        // Rows and outputs are both in time order, so the slot never has to go back. It is not
        // advanced after a match, so a second row with the same time finds the same output.
        while (slot < output_times.size() && output_times[slot] < time) {
            ++slot;
        }
        const bool found = slot < output_times.size() && output_times[slot] == time;
        const Slots::State state = found ? output.slots.state(slot) : Slots::State::Pending;
        // A deliberate Gap and a row without output both become an empty entry here; just the
        // counters below tell them apart.
        coverage.outputs.push_back(state == Slots::State::Value
                                       ? std::optional(output.slots.stored_value(slot))
                                       : std::nullopt);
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
        return std::unexpected(ApplicationError::invalid_arguments(
            "Preview presentation exceeds " +
            std::to_string(limits.presentation_bytes / 1'048'576) +
            " MiB of working storage. Select a smaller lap or narrow "
            "the script output."));
    };
    const auto row_bytes = checked_product(rows, row_estimate_bytes);
    const auto event_bytes = checked_product(events, event_estimate_bytes);
    // The sum is tested by subtraction from the maximum first, since adding two large products
    // could wrap and pass as small.
    if (!row_bytes || !event_bytes || *row_bytes > UINT64_MAX - *event_bytes) {
        return refused();
    }
    const std::uint64_t need = *row_bytes + *event_bytes;
    // The limit includes the reserve: 200,000 rows without events need 8,000,000 bytes and pass
    // from a limit of 9,048,576 upward.
    if (need > UINT64_MAX - spare_bytes || need + spare_bytes > limits.presentation_bytes) {
        return refused();
    }
    return {};
}

Json emissions_in(const PreviewPresentation& p) {
    const auto& output = *p.outcome.output;
    Json emissions = Json::array();
    for (std::size_t slot = 0; slot < output.sample_times.size(); ++slot) {
        const Slots::State state = output.slots.state(slot);
        // Slots the script never wrote are skipped, while a Gap is listed with a null value.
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

// Returns pointers into the outcome's own event list, so they are good just as long as that
// outcome is alive and unchanged. Events are turned into JSON later, once it is known how many are
// listed.
std::vector<const telemetry::TelemetryEvent*> events_in(const PreviewPresentation& p) {
    std::vector<const telemetry::TelemetryEvent*> events;
    for (const auto& event : p.outcome.output->events) {
        // An event that starts before the window but reaches into it is kept, as is one that
        // outlasts the window's end.
        if (!p.window ||
            (event.timestamp <= p.window->end && p.window->start <= event.effective_end())) {
            events.push_back(&event);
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
    // An empty selection has no fraction to report, so null takes the place of 0 / 0.
    object["valid_fraction"] =
        coverage.rows == 0
            ? Json(nullptr)
            : Json(static_cast<double>(coverage.values) / static_cast<double>(coverage.rows));
    object["discontinuity_count"] = coverage.discontinuities.size();
    return object;
}

// The object's key `old_key` gives its place to `key`, which holds `value`.
Json with_key_replaced(const Json& object, std::string_view old_key, const std::string& key,
                       Json value) {
    Json replaced = Json::object();
    // Rebuilds the object member by member, putting the new key where the old one is met. If the
    // old key is absent, the value is not inserted at all.
    for (const auto& [name, member] : object.items()) {
        if (name == old_key) {
            replaced[key] = std::move(value);
        } else if (name != key) {
            // A member that already has the new name is dropped, so it cannot overwrite the
            // replacement.
            replaced[name] = member;
        }
    }
    return replaced;
}

// The rows are positions within the selection, as returned by the plot decimation, and not file
// rows.
Json gathered_times(const Coverage& coverage, const std::vector<std::uint64_t>& rows) {
    Json times = Json::array();
    for (const std::uint64_t row : rows) {
        times.push_back(coverage.times[row]);
    }
    return times;
}

// The curve of the rows within the point budget, keeping the rows around
// every gap and discontinuity; a budget too small for them leaves the curve
// unavailable with a warning.
void present_curve(Json& object, const Coverage& coverage, std::uint64_t budget) {
    const telemetry::ChannelValues column =
        telemetry::ChannelValues::from_optional_floats(coverage.outputs);
    // The column is passed by address, so it has to stay alive through the decimation call.
    const DisplayRows rows{.times = coverage.times, .column = &column, .first = 0};
    auto kept = decimate_for_plot(rows, coverage.discontinuities, false, budget);
    Json curve = Json::object();
    // Too small a budget does not fail the preview: the curve says why it is unavailable, and the
    // counts elsewhere in the result remain valid.
    if (!kept) {
        curve["status"] = "unavailable";
        curve["original_count"] = coverage.rows;
        curve["returned_count"] = 0;
        curve["reason"] = kept.error();
        // Replaces the empty list set by present_script_preview, so this function has to run after
        // that assignment.
        object["diagnostics"] =
            Json::array({Json{{"severity", "warning"},
                              {"message",
                               "Preview completed, but its curve needs more points to preserve "
                               "missing-data gaps. Select a lap to display the curve; counts and "
                               "coverage include the full selection."}}});
        object["curve"] = std::move(curve);
        return;
    }
    Json values = Json::array();
    Json discontinuities = Json::array();
    std::size_t next_break = 0;
    for (std::size_t i = 0; i < kept->size(); ++i) {
        const std::uint64_t row = (*kept)[i];
        values.push_back(coverage.outputs[row] ? Json(*coverage.outputs[row]) : Json(nullptr));
        // Passes over breaks whose rows were not kept. One forward walk is enough as long as the
        // kept rows ascend like the breaks.
        while (next_break < coverage.discontinuities.size() &&
               coverage.discontinuities[next_break] < row) {
            ++next_break;
        }
        if (next_break < coverage.discontinuities.size() &&
            coverage.discontinuities[next_break] == row) {
            // Records the index among the returned points rather than the row: with rows 0, 4 and
            // 7 kept, a break at row 4 is written as 1.
            discontinuities.push_back(i);
        }
    }
    curve["algorithm"] = "min_max_buckets_with_gap_boundaries";
    curve["original_count"] = coverage.rows;
    curve["returned_count"] = kept->size();
    // True as soon as a single selected row was left out of the curve.
    curve["sparsified"] = kept->size() < coverage.rows;
    curve["timestamps"] = gathered_times(coverage, *kept);
    curve["values"] = std::move(values);
    curve["discontinuities"] = std::move(discontinuities);
    object["curve"] = std::move(curve);
}

}  // namespace

// Serves both modes: the coverage and status part is common, then an export adds each emitted
// value and a preview adds a decimated curve. An error in any step returns that error and drops
// the partly filled object.
Outcome present_script_preview(Json object, const PreviewPresentation& p) {
    const ReplayOutcome& outcome = p.outcome;
    auto coverage = cover_rows(p);
    if (!coverage) {
        return std::unexpected(std::move(coverage.error()));
    }
    // Completion wins over the row count, so a finished run that processed no rows is "complete"
    // and not "pending".
    object["status"] = outcome.complete ? "complete" : outcome.processed == 0 ? "pending" : "live";
    insert_callback_statistics(object, outcome.processed, outcome.duplicates);
    // Clamped at 0, since the unsigned difference would wrap if more rows were processed than
    // confirmed.
    object["pending_callback_rows"] =
        p.confirmed > outcome.processed ? p.confirmed - outcome.processed : 0;
    object["coverage"] = coverage_json(*coverage);
    object["diagnostics"] = Json::array();
    const std::vector<const telemetry::TelemetryEvent*> kept = events_in(p);
    std::size_t listed = kept.size();
    if (p.export_mode) {
        Json emissions = emissions_in(p);
        // An export is exact or refused. Passing this test also means that all kept events can be
        // listed, so listed is not reduced in this branch.
        if (emissions.size() + kept.size() > p.limits.max_export_items) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Script exports support at most " + std::to_string(p.limits.max_export_items) +
                " selected output values and events. Select a lap or "
                "narrow the script output."));
        }
        object["source_kind"] = "script_export";
        object["emissions"] = std::move(emissions);
        object["sparsified"] = false;
        object["emission_semantics"] = "exact_callback_timestamps_last_value_per_timestamp";
        // Discontinuities are stored as positions, so they are turned into times here; the list
        // then takes the place of "input_controls" in the object.
        Json timestamps = gathered_times(*coverage, coverage->discontinuities);
        object = with_key_replaced(object, "input_controls", "source_discontinuity_timestamps",
                                   std::move(timestamps));
    } else {
        present_curve(object, *coverage, p.display_points);
        // A preview shortens its event list instead of refusing: with 120 events and a limit of
        // 50, the first 50 are listed, event_count says 120 and events_truncated is true.
        listed = std::min<std::size_t>(listed, p.limits.max_preview_events);
    }
    Json events = Json::array();
    for (std::size_t i = 0; i < listed; ++i) {
        events.push_back(event_to_json(*kept[i]));
    }
    object["events"] = std::move(events);
    object["event_count"] = kept.size();
    object["events_truncated"] = listed < kept.size();
    object["execution_ms"] = execution_ms_since(p.start);
    // Checked once more after the JSON is built, because the curve and the event list are made
    // without looking at the deadline.
    if (auto slice = check_preview_slice(p.deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    return object;
}

}  // namespace kelvanor::analysis
