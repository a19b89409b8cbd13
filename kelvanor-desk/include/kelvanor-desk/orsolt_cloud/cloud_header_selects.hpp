#pragma once
// The compact searchable selects of the cloud browser: the header's team selector, which switches
// the team whose resources the browser shows, and the Current Event tab's selector, which picks
// the event shown when the team has several. Each is a small square that opens a searchable list
// wider than itself; its state is kept with the window.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_search_select.hpp"

#include "ui-framework/element.hpp"

#include <optional>
#include <string>

namespace kelvanor::desk {

// A 32 px square with `tooltip` on hover, holding the kit's select over `select` with no
// placeholder, a list 280 px wide and a search field showing `search_placeholder`.
kui::AnyElement render_select_field(std::string id, const kui::Entity<UploadSearchSelect>& select,
                                    std::string tooltip, std::string search_placeholder,
                                    kui::Window& window, kui::App& app);

// The team selector, while a signed-in account has two or more teams; choosing a team switches
// to it.
std::optional<kui::AnyElement> render_team_selector(const OrsoltCloudEntity& cloud,
                                                    const OrsoltCloud& state, kui::Window& window,
                                                    kui::App& app);

// The selector among `events` (the team's current events, or those cached for offline use),
// while there are two or more; choosing one shows it and asks for its details.
std::optional<kui::AnyElement> render_current_event_selector(
    const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
    const std::vector<CachedCurrentEvent>& events, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
