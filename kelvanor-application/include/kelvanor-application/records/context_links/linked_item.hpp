#pragma once

// Finding what an analysis link points at in the published workspace.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/context_links/context_link_records.hpp"

namespace kelvanor::application::records::context_links {

// The first published page whose `id` is the page identity as lower-case
// hyphenated text; "The linked page is no longer available." otherwise.
std::expected<const Json*, ApplicationError> find_linked_page(const Json& published_workspace,
                                                              const Uuid& page);

// The first item of the page whose `id` is the target's text, and whose kind
// may be linked (plots and widgets, not rows, axes or traces).
std::expected<const Json*, ApplicationError> find_linked_item(const Json& page, const Uuid& target);

}  // namespace kelvanor::application::records::context_links
