#pragma once
// The root view's pending entries (an opened item still waiting for its view: a shared handle,
// the focus handle it will take, a weak reference to the view and its identity), and what the
// root keeps when it drains them: only their identities, releasing everything else.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "ui-framework/focus.hpp"

namespace kelvanor::desk {

struct PendingRootEntry {
    std::shared_ptr<const void> shared;
    std::optional<kui::FocusHandle> focus;
    std::weak_ptr<const void> view;
    application::Uuid id{};
};

std::vector<application::Uuid> drained_entry_ids(std::vector<PendingRootEntry> entries);

}  // namespace kelvanor::desk
