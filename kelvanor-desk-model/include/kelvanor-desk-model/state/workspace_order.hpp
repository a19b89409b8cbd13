#pragma once
// The order of the workspace list: by name without regard to letter case, then by identity, then
// by position, so that equal names keep a stable order.

#include <cstddef>
#include <string>
#include <vector>

namespace kelvanor::desk {

struct WorkspaceListEntry {
    std::string identity;
    std::string name;
    friend bool operator==(const WorkspaceListEntry&, const WorkspaceListEntry&) = default;
};

struct WorkspaceOrderKey {
    std::string lower_name;
    std::string identity;
    std::size_t position = 0;
    friend auto operator<=>(const WorkspaceOrderKey&, const WorkspaceOrderKey&) = default;
};

std::vector<WorkspaceOrderKey> workspace_order_keys(const std::vector<WorkspaceListEntry>& entries);

// The entries permuted into key order.
std::vector<WorkspaceListEntry> ordered_workspaces(std::vector<WorkspaceListEntry> entries);

}  // namespace kelvanor::desk
