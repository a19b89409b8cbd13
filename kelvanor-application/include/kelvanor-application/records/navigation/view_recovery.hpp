#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"

namespace kelvanor::application::records::navigation {

// What a navigation step leaves: the item expanded in its page and the active page.
struct ViewOutcome {
    Uuid page;
    std::optional<Uuid> expanded;
    std::optional<Uuid> active_page;
};

// Applies a recorded step from its `before` to its `after` (undo passes it
// with the two exchanged): the published view must still show `before` in the
// step's page and `before_active` as the active page.
std::expected<ViewOutcome, ApplicationError> apply_view_change(const State& current,
                                                               const ViewChange& change);

// The same step in the other direction.
ViewChange exchanged(const ViewChange& change);

}  // namespace kelvanor::application::records::navigation
