/*
 * Ties a page's entity id to a token that its holder keeps alive; the registry only observes it.
 */
#include "kelvanor-desk-model/state/page_tokens.hpp"

namespace kelvanor::desk {

PageToken PageTokens::register_page(kui::EntityId page, kui::App& app) {
    if (!app.has_global<PageTokens>())
        app.set_global(PageTokens{});
    auto& tokens = app.global_mut<PageTokens>().tokens;
    // Each registration also clears out entries whose tokens are gone, which keeps the map from
    // growing.
    std::erase_if(tokens, [](const auto& entry) { return entry.second.expired(); });
    auto token = std::make_shared<const PageTokenMarker>();
    // Registering a page again replaces its entry, so lookup no longer yields the earlier token.
    tokens.insert_or_assign(page, token);
    return token;
}

PageToken PageTokens::lookup(kui::EntityId page, const kui::App& app) {
    const auto* registry = app.try_global<PageTokens>();
    if (registry == nullptr)
        return nullptr;
    const auto found = registry->tokens.find(page);
    // Null when the page is unknown or its token has been released.
    return found == registry->tokens.end() ? nullptr : found->second.lock();
}

}  // namespace kelvanor::desk
