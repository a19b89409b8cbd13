#pragma once
// Freezing the laps that live following selected on up to four live sources: each source is
// captured at the exact input boundary the selection was made against, the analysis worker
// writes the selected laps of that capture into a native archive in a staging folder of this
// program's own, the reply is checked against what was asked (source, boundary, revision, laps
// and track context), and the archive is read back through the frozen live transfer. All or
// nothing: the first failure ends the preparation with one error, and nothing prepared for an
// earlier source survives. Runs on the application service's loop, never on the UI thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t live_selection_source_limit = 4;
inline constexpr std::size_t live_selection_lap_limit = 16;

// One live source of the selection, at the boundary the selection was made against.
struct LiveSourceSelection {
    std::optional<std::uint64_t> confirmed_prefix{};
    application::Uuid source{};
    std::uint64_t input_boundary = 0;  // live input records the selection covers
    std::uint64_t native_revision = 0;
    // The selected laps' captured identities in selection order; none for a lap that has none.
    std::vector<std::optional<application::Uuid>> laps{};
    telemetry::TrackHandle track{};
};

struct PreparedLiveSource {
    std::optional<std::uint64_t> confirmed_prefix{};
    application::Uuid source{};
    std::uint64_t input_boundary = 0;
    std::uint64_t native_revision = 0;
    // Each lap's identity with its frozen lap, in selection order.
    std::vector<std::pair<application::Uuid, telemetry::LapPtr>> laps{};
    telemetry::FileHandle file{};  // the frozen telemetry the laps read
};

// Where the preparation reads from and what bounds its waits: the registry of published
// sources (none before publication started), the assistant access gate (none: not checked)
// and the job, whose cancellation every wait looks at and whose two retention handles every
// frozen source keeps for as long as its laps live.
struct LiveContextServices {
    application::AnalysisService service;
    std::shared_ptr<application::TelemetrySources> sources;
    const application::Responsiveness* gate = nullptr;
    application::JobToken job{};
    application::Uuid client{};
};

// unavailable "Cannot prepare live selection: <cause>".
application::ApplicationError live_selection_failure(std::string_view cause);

// limit_exceeded before anything is touched for more than four sources or 16 laps in all; then
// each source in order, every failure as the selection's own.
application::Task<std::expected<std::vector<PreparedLiveSource>, application::ApplicationError>>
prepare_live_context(std::vector<LiveSourceSelection> selections, LiveContextServices services);

}  // namespace kelvanor::desk
