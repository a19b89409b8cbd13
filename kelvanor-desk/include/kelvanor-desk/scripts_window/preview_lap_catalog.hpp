#pragma once
// The laps the preview offers for its lap and reference lap pickers, loaded a page of 128 at a
// time from the analysis worker's lap catalog of the outing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::desk {

inline constexpr std::uint64_t preview_lap_page = 128;
inline constexpr const char* preview_no_laps_message = "No laps are available.";
inline constexpr const char* preview_no_reference_laps_message =
    "No eligible reference laps on this page.";

struct LapChoice {
    std::string label;  // "Lap 3", "Lap 4 (partial)"
    application::Uuid id;
};

struct LapRange {
    std::string label;
    application::Uuid id;
    double start_file_index = 0.0;
    double end_file_index = 0.0;
    double laptime = 0.0;
};

template <class T>
using SharedList = std::shared_ptr<const std::vector<T>>;

struct LapCatalogPage {
    std::vector<LapChoice> laps;
    std::vector<LapRange> lap_ranges;
    std::vector<LapChoice> reference_laps;
    std::optional<std::uint64_t> next_offset;
    std::uint64_t total = 0;
};

// One slot: the laps of one outing, the page shown and the load in flight.
struct LapCatalog {
    std::optional<std::uint64_t> next_offset;
    std::string message;
    SharedList<LapChoice> laps = std::make_shared<const std::vector<LapChoice>>();
    SharedList<LapRange> lap_ranges = std::make_shared<const std::vector<LapRange>>();
    SharedList<LapChoice> reference_laps = std::make_shared<const std::vector<LapChoice>>();
    application::JobToken cancel_flag;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    std::uint64_t generation = 0;
    std::optional<application::Uuid> outing;
    bool loading = false;
};

// The worker's answer value: its "result"."laps" (at most 128), "next_offset" and "total"; an
// item without a UUID "id" or an unsigned "index" is skipped.
LapCatalogPage decode_lap_catalog_page(const application::Json& value);

// The offset of the page before the one at `offset`: a whole page back, none before the
// second page (an offset the worker chose inside the first page has no page before it).
std::optional<std::uint64_t> previous_lap_page(std::uint64_t offset);

application::Task<std::expected<LapCatalogPage, application::ApplicationError>>
query_preview_catalog(application::AnalysisService service,
                      std::shared_ptr<application::TelemetrySources> sources,
                      application::JobToken cancel, application::Uuid outing, std::uint64_t offset);

}  // namespace kelvanor::desk
