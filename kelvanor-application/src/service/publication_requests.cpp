/*
 * Turns a publication handle, its context and a builder into a numbered request and offers it to
 * the handle's queue; a push that does not succeed is recorded in the state's refused flag.
 */
#include "kelvanor-application/service/publication_requests.hpp"

namespace kelvanor::application {

void schedule_publication(const PublicationHandle& handle, Json context, PublicationBuilder build) {
    PublicationRequest request{
        .state = handle.state,
        .build = std::move(build),
        .key = handle.key,
        // Concurrent requests get distinct, increasing generations.
        .generation = handle.state->generation.fetch_add(1, std::memory_order_acq_rel) + 1,
        .context = std::move(context),
    };
    if (handle.queue->try_push(request) != PushResult::pushed) {
        handle.state->refused.store(1, std::memory_order_release);
    }
}

}  // namespace kelvanor::application
