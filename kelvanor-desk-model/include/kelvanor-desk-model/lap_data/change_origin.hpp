#pragma once
// Where a change of the selection, the cursor or a setting came from. Listeners (the live link
// coordinator) react to the kind of change without knowing every place that makes one.
//
// Origin kinds are the callers' own small numbers: 0 the user or the live link, 1 and 2 the
// assistant's commands, 4 playback. Kind 3 marks changes made by live follow itself and every
// kind above 4 (a highlight cycle passes 5) is dropped, so neither produces an event.

#include <cstdint>
#include <optional>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using ChangeOrigin = std::uint8_t;
inline constexpr ChangeOrigin live_follow_origin = 3;
inline constexpr ChangeOrigin highlight_cycle_origin = 5;

struct InteractionChange {
    ChangeOrigin origin = 0;
    std::optional<std::uint32_t> outing{};  // the outing entity the change concerns
    friend bool operator==(const InteractionChange&, const InteractionChange&) = default;
};

struct InteractionChanges {};
struct InteractionChangesEntity {
    kui::Entity<InteractionChanges> entity;
};

void install_interaction_changes(kui::App& app);

// Emits one InteractionChange on the global entity, unless the origin is dropped.
void record_interaction_change(ChangeOrigin origin, std::optional<std::uint32_t> outing,
                               kui::App& app);

}  // namespace kelvanor::desk
