#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"

namespace kelvanor::desk::traces {

void register_channel_owner(kui::App& app, ChannelOwnerHandle owner) {
    if (!app.has_global<ChannelOwnerRegistry>())
        app.set_global(ChannelOwnerRegistry{});
    // A view registers once: a second registration of the same view keeps the first owner.
    const kui::EntityId entity = owner->entity();
    app.global_mut<ChannelOwnerRegistry>().owners.emplace(entity, std::move(owner));
}

std::expected<std::vector<ChannelOwnerHandle>, application::ApplicationError>
collect_channel_owners(kui::App& app) {
    if (!app.has_global<ChannelOwnerRegistry>())
        return std::vector<ChannelOwnerHandle>{};
    auto& owners = app.global_mut<ChannelOwnerRegistry>().owners;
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
