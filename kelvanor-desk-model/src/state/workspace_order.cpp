/*
 * Orders workspace entries by sorting keys rather than the entries themselves. Each key holds the
 * lower-cased name, the identity and the entry's index; ordered_workspaces sorts the keys, then
 * moves the entries out in that order.
 */
#include "kelvanor-desk-model/state/workspace_order.hpp"

#include <algorithm>

#include <QString>

namespace kelvanor::desk {
namespace {

// Unicode's lower-case mapping, not only ASCII's: "Éte" orders with "éte".
std::string lower_case(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdString();
}

}  // namespace

std::vector<WorkspaceOrderKey> workspace_order_keys(
    const std::vector<WorkspaceListEntry>& entries) {
    std::vector<WorkspaceOrderKey> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.push_back({lower_case(entries[i].name), entries[i].identity, i});
    return keys;
}

std::vector<WorkspaceListEntry> ordered_workspaces(std::vector<WorkspaceListEntry> entries) {
    if (entries.size() < 2)
        return entries;
    auto keys = workspace_order_keys(entries);
    std::sort(keys.begin(), keys.end());
    std::vector<WorkspaceListEntry> ordered;
    ordered.reserve(entries.size());
    // Positions refer to the unsorted list and each occurs once, so no entry is used again after
    // it was moved from.
    for (const WorkspaceOrderKey& key : keys)
        ordered.push_back(std::move(entries[key.position]));
    return ordered;
}

}  // namespace kelvanor::desk
