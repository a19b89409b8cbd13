/*
 * Keeps the registry of channel owners as an app global, keyed by entity id and created on first
 * use. collect_channel_owners hands out a separate list of the handles, so a scan that addresses
 * owners by index does not shift when the registry changes.
 */
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"

namespace kelvanor::desk::traces {

ChannelOwnerRegistry& channel_owner_registry(kui::App& app) {
    if (!app.has_global<ChannelOwnerRegistry>())
        app.set_global(ChannelOwnerRegistry{});
    return app.global_mut<ChannelOwnerRegistry>();
}

bool register_channel_owner(kui::App& app, ChannelOwnerHandle owner) {
    // Read first, because owner is moved from in the next statement. A second owner with the same
    // id is refused and the registered one stays.
    const kui::EntityId entity = owner->entity();
    if (!channel_owner_registry(app).owners.emplace(entity, std::move(owner)).second)
        return false;
    // The owner may have been forgotten by the time this runs, so it is looked up again by id.
    app.defer([entity](kui::App& a) {
        const auto* registry = a.try_global<ChannelOwnerRegistry>();
        if (registry && registry->assign_page_gate && registry->owners.contains(entity)) {
            const auto assign = registry->assign_page_gate;  // the registry may change under it
            assign(entity, a);
        }
    });
    return true;
}

void forget_channel_owner(kui::App& app, kui::EntityId view) {
    // The cursor of a scan that reached the owner stays: the scan goes on after its identity.
    if (app.has_global<ChannelOwnerRegistry>())
        app.global_mut<ChannelOwnerRegistry>().owners.erase(view);
}

std::expected<std::vector<ChannelOwnerHandle>, application::ApplicationError>
collect_channel_owners(kui::App& app) {
    if (!app.has_global<ChannelOwnerRegistry>())
        return std::vector<ChannelOwnerHandle>{};
    auto& owners = app.global_mut<ChannelOwnerRegistry>().owners;
    // Owners that are gone are removed first, so they do not count towards the limit.
    std::erase_if(owners, [](const auto& entry) { return entry.second->gone(); });
    if (owners.size() > kMostChannelOwners)
        return std::unexpected(
            application::ApplicationError::make(application::ErrorCode::limit_exceeded,
                                                "This context change exceeds 64 channel owners."));
    std::vector<ChannelOwnerHandle> list;
    list.reserve(owners.size());
    for (const auto& [entity, owner] : owners)
        list.push_back(owner);
    return list;
}

}  // namespace kelvanor::desk::traces
