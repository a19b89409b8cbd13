/*
 * Lets code ask for facts about pages through callbacks held in an app global, which page_facts
 * creates on first use.
 */
#include "kelvanor-desk-model/state/page_facts.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

PageFacts& page_facts(kui::App& app) {
    if (!app.has_global<PageFacts>())
        app.set_global(PageFacts{});
    return app.global_mut<PageFacts>();
}

std::uint64_t page_workspace_revision(const kui::App& app) {
    const auto* facts = app.try_global<PageFacts>();
    // Zero stands for a missing global and an unset callback as well as a real zero.
    return facts && facts->workspace_revision ? facts->workspace_revision(app) : 0;
}

std::size_t open_track_map_count(kui::App& app) {
    const auto* facts = app.try_global<PageFacts>();
    return facts && facts->track_map_count ? facts->track_map_count(app) : 0;
}

}  // namespace kelvanor::desk
