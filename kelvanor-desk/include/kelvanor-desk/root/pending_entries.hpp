#pragma once
// Pages that left the root view's list and wait for the root's next update to be let go: the
// page's view (which keeps it alive until then), the focus handle it tracked, a weak reference to
// the view and the page's identity. A page leaves the list inside a command; releasing it there
// would run its release work (and that of every plot and widget on it) in the middle of the
// command, while the page list is half changed. Draining keeps only the identities and releases
// everything else.

#include <optional>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::root {

struct PendingRootEntry {
    kui::AnyView page;
    std::optional<kui::FocusHandle> focus;
    kui::AnyWeakView view;
    application::Uuid id{};
};

// The entries' identities, in order; the entries, and with them their handles, are released.
std::vector<application::Uuid> drained_entry_ids(std::vector<PendingRootEntry> entries);

}  // namespace kelvanor::desk::root
