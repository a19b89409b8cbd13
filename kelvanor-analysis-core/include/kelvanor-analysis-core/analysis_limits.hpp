#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kelvanor::analysis {

// The bounds of every analysis query, checked before any sample is read. One
// constant record; nothing here is configurable at run time.
struct AnalysisLimits {
    std::uint64_t max_plot_rows = 4096;
    std::uint64_t max_plot_values = 32768;
    std::uint64_t max_window_rows = 2'000'000;
    std::uint64_t max_window_values = 8'000'000;
    std::uint64_t max_channels = 32;
    std::uint64_t max_range_aggregations = 16;
    std::uint64_t max_events = 256;
    std::uint64_t max_event_filters = 32;
    std::uint64_t max_laps_per_page = 256;
    std::uint64_t max_selected_laps = 32;
    std::uint64_t max_lap_page_rows = 4096;
    std::uint64_t max_lap_page_values = 32768;
    std::uint64_t max_export_rows = 2'000'000;
    std::uint64_t max_export_values = 8'000'000;
    std::uint64_t max_source_rows = 1'000'000;
    std::uint64_t max_calculated_values = 4'000'000;
    std::uint64_t max_script_source_bytes = 524'288;
    std::uint64_t max_script_inputs = 64;
    std::uint64_t script_memory_bytes = 134'217'728;
    std::optional<std::chrono::nanoseconds> script_time_cap = std::chrono::seconds(10);
    std::uint64_t native_output_bytes = 67'108'864;
    // The byte budget of one script run, apart from the state's memory: the
    // input storage of a bounded run (a part for the run and one per channel
    // input, then nested and calculated inputs). Replies show it as
    // "native_input_storage_bytes".
    std::uint64_t script_run_budget_bytes = 67'108'864;
    std::uint64_t max_page_event_bytes = 262'144;
    std::uint64_t max_display_points = 8192;
    std::uint64_t presentation_bytes = 67'108'864;
    std::uint64_t max_export_items = 500'000;
    std::uint64_t max_preview_events = 256;
    std::uint64_t max_available_laps = 256;
    std::uint64_t max_input_choices = 512;
    std::uint64_t max_track_definition_bytes = 524'288;
    std::uint64_t max_track_library_entries = 2048;

    friend bool operator==(const AnalysisLimits&, const AnalysisLimits&) = default;
};

// The worker's standard instance, handed unchanged to every operation.
inline constexpr AnalysisLimits standard_analysis_limits{};

// a × b, or nothing when the product does not fit in 64 bits.
std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b);

}  // namespace kelvanor::analysis
