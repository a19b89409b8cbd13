/*
 * Keeps a published view of the scripts window up to date under a rising revision number. A
 * capture reads the window's manager and its editor, if one is open; a refresh compares that with
 * what was last published and asks for a new publication when something differs. The
 * ScriptsNavigation global must be installed before a capture, while a refresh without it does
 * nothing.
 */
#include "kelvanor-desk/scripts_window/scripts_navigation.hpp"

#include <string_view>
#include <tuple>
#include <utility>

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "orsolt-ui/input/input_state.hpp"

namespace kelvanor::desk {
namespace {

namespace sn = application::records::script_navigation;

// The return after the switch covers a value outside the enumerators. Leaving out a default lets
// the compiler point at a tab added later.
sn::Tab tab_of(LibraryTab tab) {
    switch (tab) {
        case LibraryTab::MathChannels:
            return sn::Tab::math;
        case LibraryTab::EventScripts:
            return sn::Tab::events;
        case LibraryTab::Aggregations:
            return sn::Tab::aggregations;
        case LibraryTab::Modules:
            return sn::Tab::modules;
    }
    return sn::Tab::math;
}

// Gives a manager only if the global also holds a window, which capture_scripts_navigation relies
// on when it dereferences that window. The weak handle may no longer upgrade, and that counts as
// no manager.
std::optional<kui::Entity<MathChannelManager>> open_manager(const kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    if (!open || !open->window || !open->manager)
        return std::nullopt;
    return open->manager->upgrade();
}

// The search text as far as the assistant sees it: its first 256 characters (code points, so that
// a character is never split), and whether more follow.
constexpr std::size_t published_search_characters = 256;

// In UTF-8 the bytes after a character's first have 10 as their top bits, so counting the other
// bytes counts characters. The limit is tested before counting: a text of exactly 256 characters
// comes back whole with false, and the first byte of a 257th cuts the text just before it.
std::pair<std::string, bool> published_search(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U)
            continue;  // inside a character
        if (characters == published_search_characters)
            return {std::string(text.substr(0, i)), true};
        ++characters;
    }
    return {std::string(text), false};
}

}  // namespace

void install_scripts_navigation(kui::App& app, application::SharedLatestRevision latest) {
    ScriptsNavigation navigation;
    navigation.latest_revision =
        latest ? std::move(latest) : std::make_shared<application::LatestRevision>();
    app.set_global(std::move(navigation));
}

sn::View capture_scripts_navigation(const kui::App& app) {
    const auto& navigation = app.global<ScriptsNavigation>();
    sn::View view{.revision = navigation.latest_revision->load()};
    const auto manager = open_manager(app);
    if (!manager)
        return view;
    const MathChannelManager& state = app.read(*manager);
    const kui::WindowHandle window = *app.global<MathChannelManagerWindow>().window;
    view.window = window_identity(app, window);
    view.tab = tab_of(state.tab);
    view.library_visible = !state.editor;
    // What the browser lists now: nothing while a listing is being computed.
    view.filtering = state.refreshing;
    view.visible_results = state.refreshing ? 0 : state.listing->matches.size();
    if (state.search)
        std::tie(view.search, view.search_truncated) =
            published_search(app.read(*state.search).text());
    view.selected = state.editor_path;
    if (state.editor) {
        const MathChannelEditor& editor = app.read(*state.editor);
        view.editor = editor.path;
        view.dirty = editor.dirty;
        view.saving = editor.saving;
        view.validating = editor.validating;
        view.changed_on_disk = editor.changed_on_disk;
    }
    return view;
}

void refresh_scripts_navigation(kui::App& app) {
    if (!app.has_global<ScriptsNavigation>())
        return;
    sn::View now = capture_scripts_navigation(app);
    const auto manager = open_manager(app);
    const std::uint64_t generation = manager ? app.read(*manager).generation : 0;
    auto& navigation = app.global_mut<ScriptsNavigation>();
    // The generation is compared as well because a changed library can leave the view equal, for
    // instance when as many scripts match as before.
    if (now == navigation.published && generation == navigation.root_generation)
        return;
    // Only the UI thread moves the counter on; the service thread reads it meanwhile.
    now.revision = navigation.latest_revision->load() + 1;
    // Raised before the publication is requested, so that a capture made for it already carries
    // the new revision.
    navigation.latest_revision->raise_to(now.revision);
    navigation.published = std::move(now);
    navigation.root_generation = generation;
    request_area_publication(app, scripts_window_area);
}

}  // namespace kelvanor::desk
