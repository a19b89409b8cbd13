#pragma once
// The page list a structural page edit leaves, worked out on the saved records of the pages:
// what the bridge's page commits compare and install.

#include <optional>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"

namespace kelvanor::desk {

// The "id" of a saved record; none when it has no identity.
std::optional<application::Uuid> record_id(const application::Json& record);

// A saved record in its normal written form, so records written at different times compare;
// none when it does not read as a page.
std::optional<application::Json> normal_record(const application::Json& record);

// The pages of the current list in the edit's new order, the added page among them or the
// replaced one in its new configuration. None when the list or the edited page is no longer as
// the edit was prepared against.
std::optional<root::LayoutRecord> edited_layout(const root::LayoutRecord& current,
                                                const structural::Edit& edit);

// The page list with the changed pages in their after versions; none when any of them is no
// longer as the change read it.
std::optional<root::LayoutRecord> moved_layout(root::LayoutRecord layout,
                                               const std::vector<structural::Version>& before,
                                               const std::vector<structural::Version>& after);

}  // namespace kelvanor::desk
