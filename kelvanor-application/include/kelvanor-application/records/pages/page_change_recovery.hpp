#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"

namespace kelvanor::application::records::pages {

// Applies a recorded page creation or removal from its `before` to its
// `after` state (undo passes it exchanged): the pages must still be in
// `before_order` with `before_active` selected, and the page absent for an
// insertion, or present with its recorded name and settings for a removal.
std::expected<Workspace, ApplicationError> apply_page_change(const Workspace& current,
                                                             const PageChange& change);

// The same change in the other direction: an insertion becomes a removal.
PageChange exchanged(const PageChange& change);

}  // namespace kelvanor::application::records::pages
