/*
 * Announces interaction changes as events on one global entity; install_interaction_changes has to
 * run before the first change that record_interaction_change lets through.
 */
#include "kelvanor-desk-model/lap_data/change_origin.hpp"

namespace kelvanor::desk {

void install_interaction_changes(kui::App& app) {
    app.set_global(InteractionChangesEntity{app.new_entity_with(InteractionChanges{})});
}

void record_interaction_change(ChangeOrigin origin, std::optional<std::uint32_t> outing,
                               kui::App& app) {
    // Changes from live following, and numbers above 4, end here without an event.
    if (origin == live_follow_origin || origin > 4)
        return;
    const auto& changes = app.global<InteractionChangesEntity>().entity;
    app.update(changes, [&](InteractionChanges&, kui::Context<InteractionChanges>& cx) {
        cx.emit(InteractionChange{.origin = origin, .outing = outing});
    });
}

}  // namespace kelvanor::desk
