/*
 * Turns everything the Settings search can find into one flat candidate list and groups the
 * matches of a query by page. settings_candidates() gathers setting rows, shortcuts and mouse
 * gestures in a fixed order; search_settings() ranks their entries and maps each match back to its
 * candidate by index.
 */
#include "kelvanor-desk/settings/settings_results.hpp"

#include "kelvanor-desk/settings/shortcut_editor.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view shortcuts_page_title = "Keyboard shortcuts";
constexpr std::string_view mouse_section = "Mouse in plots";

std::vector<std::string> words(const std::vector<std::string_view>& keywords) {
    return {keywords.begin(), keywords.end()};
}

// The words shift by one level here: the entry's `section` is the page title and its `category` is
// the section within that page. For Font size these are "General" and "Appearance".
SettingsCandidate row_candidate(const SettingRowSpec& spec, std::string page_title,
                                std::optional<kui::EntityId> workspace_page) {
    return {.key = spec.row,
            .page = spec.page,
            .workspace_page = workspace_page,
            .entry = {.title = std::string(spec.label),
                      .section = std::move(page_title),
                      .category = std::string(spec.section),
                      .keywords = words(spec.keywords),
                      .bindings = {},
                      .description = spec.description ? std::optional<std::string>(
                                                            std::string(*spec.description))
                                                      : std::nullopt}};
}

void add_shortcuts(std::vector<SettingsCandidate>& out) {
    for (const ShortcutDefinition& definition : shortcut_table()) {
        // Moved into the candidate further down, after the test has read it.
        auto caps = shortcut_keystroke_caps(definition);
        // Shortcuts of the other groups stay in the list even without keys.
        if (definition.group == ShortcutGroup::Application && caps.empty())
            continue;  // nothing the user can press here
        out.push_back({.key = definition.id,
                       .page = SettingsPage::Shortcuts,
                       .workspace_page = std::nullopt,
                       .entry = {.title = definition.description,
                                 .section = std::string(shortcuts_page_title),
                                 .category = std::string(shortcut_group_title(definition.group)),
                                 .keywords = definition.keywords,
                                 .bindings = std::move(caps),
                                 .description = definition.note}});
    }
}

void add_gestures(std::vector<SettingsCandidate>& out, PlotWheel wheel) {
    for (MouseGesture& gesture : plot_mouse_gestures(wheel)) {
        // One list of caps per input, in the gesture's order.
        std::vector<std::vector<std::string>> bindings;
        for (const GestureInput& input : gesture.inputs)
            bindings.push_back(gesture_input_caps(input));
        out.push_back({.key = MouseGestureKey{gesture.id},
                       .page = SettingsPage::Shortcuts,
                       .workspace_page = std::nullopt,
                       .entry = {.title = std::move(gesture.label),
                                 .section = std::string(shortcuts_page_title),
                                 .category = std::string(mouse_section),
                                 .keywords = std::move(gesture.keywords),
                                 .bindings = std::move(bindings),
                                 .description = std::move(gesture.description)}});
    }
}

// Comparing the titles instead would merge two workspace pages of the same name; the entity id
// keeps them apart.
bool same_group(const SearchResultGroup& group, const SettingsCandidate& item) {
    return group.page == item.page && group.workspace_page == item.workspace_page;
}

}  // namespace

std::vector<SettingsCandidate> settings_candidates(const CandidateSources& sources) {
    std::vector<SettingsCandidate> out;
    // Page rows wait for the loop below. Without a `row_shown` callback no row is added here,
    // while shortcuts and gestures still are.
    for (const SettingRowSpec& spec : setting_row_table())
        if (spec.page != SettingsPage::Page && sources.row_shown && sources.row_shown(spec.row))
            out.push_back(
                row_candidate(spec, std::string(settings_page_title(spec.page)), std::nullopt));
    // Page rows are found for every workspace page, whether or not their controls exist yet.
    for (const SettingRowSpec& spec : setting_row_table()) {
        if (spec.page != SettingsPage::Page)
            continue;
        // Two workspace pages give each page row twice, so the five page rows become ten
        // candidates.
        for (const WorkspacePageItem& page : sources.workspace_pages)
            out.push_back(row_candidate(spec, page_title_or_default(page.name), page.entity));
    }
    add_shortcuts(out);
    add_gestures(out, sources.plot_wheel);
    return out;
}

std::vector<SearchResultGroup> search_settings(const std::vector<SettingsCandidate>& candidates,
                                               std::string_view query) {
    // Same order and length as `candidates`, which is what lets match.index point into both.
    std::vector<SearchEntry> entries;
    entries.reserve(candidates.size());
    for (const SettingsCandidate& candidate : candidates)
        entries.push_back(candidate.entry);
    std::vector<SearchResultGroup> groups;
    for (const SearchMatch& match : rank_search_matches(entries, query)) {
        const SettingsCandidate& item = candidates[match.index];
        // Groups come in the order of their first match and items in the order of the matches:
        // Units, Vehicle, Units gives Units with two items, then Vehicle with one.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const SearchResultGroup& g) { return same_group(g, item); });
        if (group == groups.end()) {
            groups.push_back({.page = item.page,
                              .workspace_page = item.workspace_page,
                              .title = item.entry.section,
                              .items = {}});
            // push_back may have moved the vector's storage, so the iterator is taken again.
            group = std::prev(groups.end());
        }
        group->items.push_back(item);
    }
    return groups;
}

// Counts the matches, not the groups; no groups give 0.
std::size_t result_count(const std::vector<SearchResultGroup>& groups) {
    std::size_t count = 0;
    for (const SearchResultGroup& group : groups)
        count += group.items.size();
    return count;
}

}  // namespace kelvanor::desk
