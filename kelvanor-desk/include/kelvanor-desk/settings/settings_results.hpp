#pragma once
// What the Settings window's search looks at and what it shows: one candidate per visible
// setting row of the fixed pages, per Page row and workspace page, per keyboard shortcut and per
// plot mouse gesture; the ranked matches grouped by page (and workspace page), groups in the
// order their first match came.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/settings/settings_pages.hpp"
#include "kelvanor-desk/settings/settings_search.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

// A page of the open workspace as the window lists it.
struct WorkspacePageItem {
    kui::EntityId entity = 0;
    std::string name;
};

struct SettingsCandidate {
    SettingsItemKey key;
    SettingsPage page = SettingsPage::General;
    std::optional<kui::EntityId> workspace_page;
    SearchEntry entry;  // title, page title as section, section as category, ...
};

struct SearchResultGroup {
    SettingsPage page = SettingsPage::General;
    std::optional<kui::EntityId> workspace_page;
    std::string title;
    std::vector<SettingsCandidate> items;
};

struct CandidateSources {
    // Whether the row of a fixed page has a control to show.
    std::function<bool(SettingRow)> row_shown;
    std::vector<WorkspacePageItem> workspace_pages;
    PlotWheel plot_wheel = PlotWheel::Zoom;
};

std::vector<SettingsCandidate> settings_candidates(const CandidateSources& sources);
std::vector<SearchResultGroup> search_settings(const std::vector<SettingsCandidate>& candidates,
                                               std::string_view query);
std::size_t result_count(const std::vector<SearchResultGroup>& groups);

}  // namespace kelvanor::desk
