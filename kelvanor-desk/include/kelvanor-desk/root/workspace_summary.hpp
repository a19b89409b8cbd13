#pragma once
// The pages as the root view shows them to the assistant side, as plain data that the UI thread
// copies and compares without writing it: each page's summary in tab order and the identity of
// the active page (none without one).

#include <optional>
#include <vector>

#include "kelvanor-application/records/workspace/workspace_state.hpp"

namespace kelvanor::desk::root {

struct WorkspaceSummary {
    std::vector<application::records::workspace::PublishedPage> pages;
    std::optional<application::Uuid> active_page;
    friend bool operator==(const WorkspaceSummary&, const WorkspaceSummary&) = default;
};

}  // namespace kelvanor::desk::root
