/*
 * Adds a context capacity check to the base feature's staging. The base runs first, so its refusal
 * is returned before a capacity error, and a failed check drops the staged change.
 */
#include "kelvanor-desk-model/state/lap_presentation_context.hpp"

#include "kelvanor-desk-model/state/context_capacity.hpp"

namespace kelvanor::desk {

application::ChangeOutcome BoundedLapPresentationFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    auto staged = LapPresentationFeature::prepare_commit(snapshot, std::move(request));
    if (!staged)
        return staged;
    if (auto capacity = check_context_capacity(snapshot); !capacity)
        return std::unexpected(std::move(capacity.error()));
    return staged;
}

}  // namespace kelvanor::desk
