/*
 * Runs a prepared job and turns its outcome into the update to publish. The job's write function
 * produces the document, which is accepted when its encoded size fits the byte limit. A failed
 * write or an oversized document still yields an update: its value is an error document with
 * status "unavailable", and it carries no native payload.
 */
#include "kelvanor-desk-model/state/state_publication.hpp"

#include "kelvanor-application/features/settings_document.hpp"
#include "kelvanor-application/publication/encoded_size_probe.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

Json unavailable_publication(const ApplicationError& error) {
    Json value = Json::object();
    value["status"] = "unavailable";
    value["error"] = application::to_json(error);
    return value;
}

application::PublicationUpdate finish_publication(PreparedPublication job,
                                                  std::uint64_t byte_limit) {
    // Starts as JSON null, so a job without a write function publishes null as a success, not as
    // an error.
    std::expected<Json, ApplicationError> value = Json(nullptr);
    if (job.write) {
        auto written = job.write();
        if (!written)
            value = std::unexpected(ApplicationError::make(ErrorCode::internal, written.error()));
        else if (!application::measure_encoded_size(*written, byte_limit).fits)
            value = std::unexpected(
                ApplicationError::make(ErrorCode::limit_exceeded, publication_too_large_message));
        else
            value = std::move(*written);
    }
    if (!value) {
        Json unavailable = unavailable_publication(value.error());
        // Readers of the workspace look objects up in its index: an unavailable workspace
        // still carries one, empty.
        if (job.feature == "workspace")
            application::build_configuration_index(unavailable);
        return application::PublicationUpdate::publish_captured(
            std::move(job.feature), job.stamp, std::move(unavailable), std::nullopt);
    }
    // Reached once the document is accepted, so no native payload is built for a failed job.
    // Without a native function the update carries the JSON alone.
    std::optional<application::Payload> native;
    if (job.native)
        native = job.native();
    return application::PublicationUpdate::publish_captured(std::move(job.feature), job.stamp,
                                                            std::move(*value), std::move(native));
}

}  // namespace kelvanor::desk
