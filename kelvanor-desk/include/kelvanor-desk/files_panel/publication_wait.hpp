#pragma once
// What the prepared transfers with the analysis worker share: the check that guards every wait
// and receiver step (the job cancelled, assistant access closed, the deadline passed), the wait
// until a source has a published snapshot, and the boundary reference that names such a
// snapshot to the worker.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

inline constexpr const char* publication_wait_timeout_message =
    "Prepared data transfer timed out waiting for its source to be published. Retry the request.";
inline constexpr std::chrono::milliseconds import_publication_poll{50};
inline constexpr std::chrono::milliseconds track_publication_poll{100};
// Each stage of a prepared transfer (the first checks, the waits, the reading of an archive)
// has this long from when it starts.
inline constexpr std::chrono::seconds prepared_transfer_time{60};
// The pause between two steps of reading a prepared archive, so that a large one leaves the
// service's loop to its other work.
inline constexpr std::chrono::milliseconds archive_step_pause{1};

// A source's published analysis context.
struct SourceContext {
    std::uint64_t revision = 0;
    std::uint64_t native_revision = 0;
    application::Json value = nullptr;
};
application::Json source_context_json(const SourceContext& context);

struct PublicationWait {
    std::chrono::steady_clock::time_point deadline{};
    const application::Responsiveness* gate = nullptr;  // none: access is not checked
    application::JobToken job{};
};

// In order: cancelled "The job was cancelled.", disabled "Assistant access was disabled.", and,
// at or past the deadline, busy (250 ms) with the time-out message.
std::expected<void, application::ApplicationError> check_publication_wait(
    const PublicationWait& wait, std::chrono::steady_clock::time_point now);

// Polls the registry of published sources until the source has a snapshot; busy and not_found
// answers are looked at again after each pause, any other error ends the wait. Without a
// registry: unavailable "<prefix>source publication is unavailable".
application::Task<std::expected<application::SnapshotHandle, application::ApplicationError>>
wait_for_source_publication(std::shared_ptr<application::TelemetrySources> sources,
                            application::Uuid source, PublicationWait wait,
                            std::chrono::milliseconds poll, std::string prefix);

// {source, snapshot, through, native_revision, analysis_context, query "prepare"}.
application::Json boundary_reference(const application::Uuid& source,
                                     const application::Uuid& snapshot, std::uint64_t through,
                                     std::optional<std::uint64_t> native_revision,
                                     const std::optional<SourceContext>& context);

}  // namespace kelvanor::desk
