/*
 * Runs the Settings dialog: it builds the shared view state, puts the dialog on the window's stack
 * and handles page changes, search and opening results. The view is kept in one app-wide slot, and
 * settings_view_of returns it only while the given window's stack holds its dialog, so that stack
 * decides whether Settings is open. Page changes go through set_settings_page, which resets
 * editing, search and scroll state and tells the listener; anything to be revealed on the new page
 * must therefore be set afterwards. Results are computed anew from the search input's text on each
 * request. Controls of workspace pages are cached in the view until they are taken out for
 * retirement.
 */
#include "kelvanor-desk/settings/settings_window.hpp"

#include <algorithm>
#include <limits>

#include "kelvanor-desk/components/settings_opener.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/root/root.hpp"
#include "settings/settings_row_controls.hpp"
#include "settings/settings_window_render.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// The dialog last opened, per app: it is open while the window's dialog stack holds it.
struct SettingsDialogSlot {
    // Nothing clears this when the dialog closes. The old view stays here, with any page controls
    // still in it, until the next dialog replaces it.
    SettingsViewRef view;
};

bool holds_dialog(const kit::Root& root, std::uint64_t id) {
    const auto& dialogs = root.dialogs();
    return std::any_of(dialogs.begin(), dialogs.end(),
                       [&](const kit::ActiveDialog& d) { return d.id == id; });
}

bool workspace_page_exists(kui::EntityId page, kui::Window& window, kui::App& app) {
    const auto pages = settings_workspace_pages(window, app);
    return std::any_of(pages.begin(), pages.end(),
                       [&](const WorkspacePageItem& item) { return item.entity == page; });
}

std::optional<kui::EntityId> active_workspace_page(kui::Window& window, kui::App& app) {
    const auto root = root::root_of_window(window, app);
    if (!root)
        return std::nullopt;
    const root::Root& view = root->read(app);
    // The active index is used only after this check, as a root without an active page has no
    // valid entry to read.
    if (!view.has_active_page())
        return std::nullopt;
    return view.pages()[view.active_page()].view.entity_id();
}

void set_search_text(SettingsView& view, std::string text, kui::Window& window, kui::App& app) {
    // Without an input there is no text to replace, and the selection and scroll position are left
    // as they are.
    if (!view.search)
        return;
    app.update(*view.search, [&](kit::InputState& input, kui::Context<kit::InputState>& cx) {
        input.set_value(std::move(text), window, cx);
    });
    // A new query starts the result list again at its first result, as typing one does.
    view.selected_result = 0;
    view.results_scroll.set_offset({});
}

// Going back to Idle discards a shortcut recording in progress together with its message; nothing
// is saved.
void end_editing(SettingsView& view) {
    view.editor = shortcut_editor::Idle{};
}

// Builds the state only. The view is neither in the slot nor on the dialog stack until
// open_settings_dialog runs, so settings_view_of cannot find it yet.
SettingsViewRef make_view(SettingsPage page, std::optional<kui::EntityId> workspace_page,
                          kui::Window& window, kui::App& app) {
    auto view = std::make_shared<SettingsView>();
    view->page = page;
    view->workspace_page = workspace_page;
    view->search = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        return kit::InputState::make(window, cx).placeholder("Search settings");
    });
    // Every change of the query starts the result list again at its first result.
    view->search_changes = app.subscribe<kit::InputEvent>(
        *view->search, [weak = std::weak_ptr<SettingsView>(view)](
                           const auto&, const kit::InputEvent& event, kui::App& a) {
            // The view stores this subscription, so a strong pointer in the callback could keep
            // the two alive through each other. The weak pointer turns a late event into a no-op.
            auto v = weak.lock();
            if (!v || event.kind != kit::InputEvent::Kind::change)
                return;
            v->selected_result = 0;
            v->results_scroll.set_offset({});
            a.refresh_windows();
        });
    return view;
}

// The Page section now configures `page`: the controls of the page shown so far are kept for it,
// and those `page` had when it was shown before come back.
void configure_workspace_page(SettingsView& view, kui::EntityId page) {
    if (view.workspace_page == page)
        return;
    // Going from page A to page B files A's controls under A. Controls without a workspace page
    // have no key to be filed under, so the reset below drops them.
    if (view.page_controls && view.workspace_page)
        view.page_controls_cache[*view.workspace_page] = std::move(view.page_controls);
    view.page_controls.reset();
    // Extracting removes the cache entry, so a set of controls is either current or cached, not
    // both, and take_settings_page_controls hands it out once. A page not shown before leaves
    // page_controls empty.
    if (auto kept = view.page_controls_cache.extract(page))
        view.page_controls = std::move(kept.mapped());
    view.workspace_page = page;
}

void tell_page_changed(const SettingsView& view, kui::Window& window, kui::App& app) {
    if (const auto* listener = app.try_global<SettingsPageListener>();
        listener && listener->page_changed)
        listener->page_changed(view, window, app);
}

void open_settings_dialog(SettingsViewRef view, kui::Window& window, kui::App& app) {
    // The dialog's builder holds a shared pointer, so the view stays alive for as long as the
    // stack keeps that builder.
    kit::Root::update(window, app,
                      [view](kit::Root& root, kui::Window& w, kui::Context<kit::Root>& cx) {
                          root.open_dialog(
                              [view](kit::Dialog dialog, kui::Window& win, kui::App& a) {
                                  return settings_dialog(view, std::move(dialog), win, a);
                              },
                              w, cx);
                      });
    // The id must be read right after opening, while the new dialog is still on top;
    // settings_view_of later looks for this id in the stack.
    view->kit_dialog = kit::Root::read(window, app).top_dialog_id().value_or(0);
    // The dialog closed before keeps its pages' controls until this one takes its place.
    for (SharedPageEventsEntry& controls : take_settings_page_controls(app))
        retire_page_events_entry(std::move(controls), app);
    // The slot changes only after the old controls were taken, since take_settings_page_controls
    // works on whichever view is in it. Swapped earlier, it would take the new view's controls and
    // miss the old ones.
    app.set_global(SettingsDialogSlot{.view = view});
    // The listener is called last, so it can already find the new view through settings_view_of.
    if (const auto* listener = app.try_global<SettingsPageListener>(); listener && listener->opened)
        listener->opened(view, window, app);
}

}  // namespace

// Pages come in the root's own order, with names read at the time of the call; a window without a
// root gives an empty list.
std::vector<WorkspacePageItem> settings_workspace_pages(kui::Window& window, kui::App& app) {
    std::vector<WorkspacePageItem> pages;
    const auto root = root::root_of_window(window, app);
    if (!root)
        return pages;
    const root::Root& view = root->read(app);
    for (const root::PageEntry& entry : view.pages())
        pages.push_back({.entity = entry.view.entity_id(), .name = view.page_name(entry, app)});
    return pages;
}

std::string settings_search_text(const SettingsView& view, const kui::App& app) {
    return view.search ? view.search->read(app).text() : std::string();
}

// Page needs a workspace page that still exists, otherwise General is shown instead. Callers must
// set workspace_page before asking for Page, and reveal or highlight only after this returns,
// because both are cleared here.
void set_settings_page(SettingsView& view, SettingsPage page, kui::Window& window, kui::App& app) {
    if (page == SettingsPage::Page &&
        (!view.workspace_page || !workspace_page_exists(*view.workspace_page, window, app)))
        page = SettingsPage::General;
    view.page = page;
    end_editing(view);
    view.reveal.reset();
    view.scroll_to_reveal = false;
    view.highlight.reset();
    view.selected_result = 0;
    view.page_scroll.set_offset({});
    if (!settings_search_text(view, app).empty())
        set_search_text(view, std::string(), window, app);
    window.refresh();
    tell_page_changed(view, window, app);
}

void show_settings_workspace_page(SettingsView& view, kui::EntityId page, kui::Window& window,
                                  kui::App& app) {
    // Configuring comes first because set_settings_page checks workspace_page. If the page has
    // gone meanwhile, General is shown.
    configure_workspace_page(view, page);
    set_settings_page(view, SettingsPage::Page, window, app);
}

std::vector<SearchResultGroup> settings_results(const SettingsView& view, kui::Window& window,
                                                kui::App& app) {
    const std::string query = settings_search_text(view, app);
    // A query of white space alone counts as no search and gives no groups.
    if (!is_search_query(query))
        return {};
    // The row filter captures the view, window and app by reference, so these sources must not
    // outlive the call. Without the settings global, the plot wheel is taken as Zoom.
    CandidateSources sources{
        .row_shown = [&](SettingRow row) { return settings_row_shown(row, view, window, app); },
        .workspace_pages = settings_workspace_pages(window, app),
        .plot_wheel = app.has_global<AppSettingsEntity>() ? read_app_settings(app).plot_wheel
                                                          : PlotWheel::Zoom};
    return search_settings(settings_candidates(sources), query);
}

// The return value tells whether a search is active, not whether the selection moved: a query
// without results still gives true.
bool move_result_selection(SettingsView& view, std::ptrdiff_t delta, kui::Window& window,
                           kui::App& app) {
    if (!is_search_query(settings_search_text(view, app)))
        return false;
    const std::size_t count = result_count(settings_results(view, window, app));
    if (count == 0)
        return true;
    // Saturates at both ends: the selection never leaves the result list.
    const std::size_t current = std::min(view.selected_result, count - 1);
    const auto step = static_cast<std::size_t>(delta < 0 ? -(delta + 1) + 1 : delta);
    // The step is compared with the room left before any unsigned arithmetic, so nothing wraps.
    // With 5 results and index 3 selected, a delta of 4 exceeds the 1 place left and gives 4,
    // while a delta of -4 gives 0.
    view.selected_result = delta < 0 ? (step > current ? 0 : current - step)
                                     : (step > count - 1 - current ? count - 1 : current + step);
    view.scroll_to_selected = true;
    window.refresh();
    return true;
}

// Returns the new scroll offset, or nothing if the row needs no move. With 100 to 300 visible and
// an offset of -50, a row at 280 to 320 gives -70 and one at 80 to 110 gives -30. A row that
// sticks out at both ends is aligned by its top.
std::optional<float> keep_row_visible(kui::Bounds visible, kui::Bounds row, float offset) {
    float moved = offset;
    if (row.top() < visible.top())
        moved += visible.top() - row.top();
    else if (row.bottom() > visible.bottom())
        moved -= row.bottom() - visible.bottom();
    if (moved == offset)
        return std::nullopt;
    return moved;
}

bool open_selected_result(SettingsView& view, kui::Window& window, kui::App& app) {
    if (!is_search_query(settings_search_text(view, app)))
        return false;
    // These groups are a local copy, so the chosen result stays valid while opening it clears the
    // search text.
    const auto groups = settings_results(view, window, app);
    const std::size_t count = result_count(groups);
    if (count == 0)
        return true;
    // The selection counts through the groups as one flat list, clamped in case the list has
    // become shorter. With groups of 2 and 3 items, selection 3 passes the first group, becomes 1
    // and picks the second item of the next.
    std::size_t index = std::min(view.selected_result, count - 1);
    for (const SearchResultGroup& group : groups) {
        if (index < group.items.size()) {
            open_settings_result(view, group.items[index], window, app);
            return true;
        }
        index -= group.items.size();
    }
    return true;
}

bool clear_settings_search(SettingsView& view, kui::Window& window, kui::App& app) {
    // Tests for empty text rather than for a search query, so a query of spaces is cleared as
    // well.
    if (settings_search_text(view, app).empty())
        return false;
    set_search_text(view, std::string(), window, app);
    view.selected_result = 0;
    window.refresh();
    return true;
}

// A result of a workspace page that has since closed opens General, as does a result on Page that
// names no workspace page.
void open_settings_result(SettingsView& view, const SettingsCandidate& result, kui::Window& window,
                          kui::App& app) {
    if (result.workspace_page && workspace_page_exists(*result.workspace_page, window, app))
        show_settings_workspace_page(view, *result.workspace_page, window, app);
    else
        set_settings_page(view,
                          result.page == SettingsPage::Page ? SettingsPage::General : result.page,
                          window, app);
    // These follow the page change because set_settings_page resets them.
    view.reveal = result.key;
    view.scroll_to_reveal = true;
    view.highlight = result.key;
    // An earlier timer may still be pending, since changing the page clears the highlight but not
    // the timer. Left running, it would end the new highlight too soon.
    if (view.highlight_timer)
        app.foreground().cancel_timer(*view.highlight_timer);
    // The timer holds a weak pointer, so it does not keep a closed dialog's view alive. When it
    // fires it also forgets its own id, so that a later result does not cancel a spent timer.
    std::weak_ptr<SettingsView> weak = settings_view_of(window, app);
    view.highlight_timer = app.foreground().post_after(result_highlight_duration, [weak, &app]() {
        if (auto v = weak.lock()) {
            v->highlight.reset();
            v->highlight_timer.reset();
            app.refresh_windows();
        }
    });
    window.refresh();
}

void start_shortcut_recording(SettingsView& view, ShortcutId shortcut, kui::Window& window) {
    // Replaces whatever the editor was doing, so an unfinished recording of another shortcut is
    // dropped.
    view.editor = shortcut_editor::Recording{.shortcut = shortcut, .message = std::nullopt};
    // The recording takes the keyboard focus, so its key listener hears every keystroke first.
    view.recording_focus.focus(window);
    window.refresh();
}

// ---- the dialog ----

SettingsViewRef settings_view_of(kui::Window& window, kui::App& app) {
    const auto* slot = app.try_global<SettingsDialogSlot>();
    // Presence in the slot is not enough, because the slot outlives the dialog. The empty root is
    // ruled out before the window's dialog stack is read.
    if (slot == nullptr || !slot->view || window.root().empty() ||
        !holds_dialog(kit::Root::read(window, app), slot->view->kit_dialog))
        return nullptr;
    return slot->view;
}

std::optional<OpenSettingsWindow> open_settings_of(kui::Window& window, kui::App& app) {
    const SettingsViewRef view = settings_view_of(window, app);
    if (!view)
        return std::nullopt;
    return OpenSettingsWindow{.tab = settings_tab_of_page(view->page),
                              .kit_dialog = view->kit_dialog};
}

bool show_settings_tab(SettingsTab tab, kui::Window& window, kui::App& app) {
    const SettingsViewRef view = settings_view_of(window, app);
    if (!view)
        return false;
    // A missing workspace page is filled in before set_settings_page runs, which would otherwise
    // turn Page into General. One already chosen is kept.
    const SettingsPage page = settings_page_of_tab(tab);
    if (page == SettingsPage::Page && !view->workspace_page)
        view->workspace_page = active_workspace_page(window, app);
    // Another tab of the same kind keeps its page (Keyboard shortcuts and Units are "general").
    if (settings_tab_of_page(view->page) != tab)
        set_settings_page(*view, page, window, app);
    return true;
}

bool close_settings_window(kui::Window& window, kui::App& app) {
    const auto open = open_settings_of(window, app);
    if (!open)
        return false;
    kit::Root::update(window, app,
                      [&](kit::Root& root, kui::Window& w, kui::Context<kit::Root>& cx) {
                          // close_dialog takes no id, so the loop repeats until Settings has left
                          // the stack, and dialogs opened above it close along with it. The id was
                          // copied beforehand.
                          while (holds_dialog(root, open->kit_dialog))
                              root.close_dialog(w, cx);
                      });
    return true;
}

void open_settings_window(SettingsTab tab, kui::Window& window, kui::App& app,
                          std::optional<kui::EntityId> workspace_page) {
    if (SettingsViewRef open = settings_view_of(window, app)) {
        // The page is configured before the tab is shown, so a switch to Page already finds it.
        if (workspace_page)
            configure_workspace_page(*open, *workspace_page);
        // A real change of tab also notifies through set_settings_page, so a listener can hear
        // page_changed twice for one request.
        show_settings_tab(tab, window, app);
        // The tab may have stayed while the page it configures changed.
        tell_page_changed(*open, window, app);
        return;  // one Settings dialog at a time
    }
    if (!workspace_page)
        workspace_page = active_workspace_page(window, app);
    SettingsViewRef view = make_view(SettingsPage::General, workspace_page, window, app);
    // This runs before the dialog opens, so a listener gets page_changed for the new view ahead of
    // opened.
    set_settings_page(*view, settings_page_of_tab(tab), window, app);
    open_settings_dialog(std::move(view), window, app);
}

void open_settings_window_for_page(kui::EntityId workspace_page, kui::Window& window,
                                   kui::App& app) {
    // Unlike open_settings_window, this leaves an open dialog untouched, including the workspace
    // page it configures. A new one starts on General with the given page preset and reports only
    // opened.
    if (settings_view_of(window, app))
        return;  // one Settings dialog at a time; the open one keeps its page
    open_settings_dialog(make_view(SettingsPage::General, workspace_page, window, app), window,
                         app);
}

// Moves both the current and the cached controls out to the caller, who then has to retire them.
// It does not ask whether the dialog is still open, so a closed dialog's controls are found too; a
// second call on the same view returns nothing.
std::vector<SharedPageEventsEntry> take_settings_page_controls(kui::App& app) {
    std::vector<SharedPageEventsEntry> taken;
    const auto* slot = app.try_global<SettingsDialogSlot>();
    if (slot == nullptr || !slot->view)
        return taken;
    SettingsView& view = *slot->view;
    if (view.page_controls)
        taken.push_back(std::move(view.page_controls));
    for (auto& [page, controls] : view.page_controls_cache)
        taken.push_back(std::move(controls));
    view.page_controls.reset();
    view.page_controls_cache.clear();
    return taken;
}

// An open dialog decides alone: if it has no workspace page, the window's active page is not used
// in its place.
std::optional<kui::Entity<TelemetryPage>> settings_target_page(kui::Window& window, kui::App& app) {
    const SettingsViewRef open = settings_view_of(window, app);
    return workspace_telemetry_page(
        open ? open->workspace_page : active_workspace_page(window, app), window, app);
}

void install_settings_window(kui::App& app) {
    // Code that knows only the SettingsOpener global reaches the dialog through these two
    // functions; the page id arrives as a plain integer and is wrapped as an entity id here.
    app.set_global(SettingsOpener{
        .open = [](kui::Window& window,
                   kui::App& a) { open_settings_window(SettingsTab::general, window, a); },
        .open_for_page =
            [](std::uint64_t page, kui::Window& window, kui::App& a) {
                open_settings_window_for_page(kui::EntityId{page}, window, a);
            }});
}

}  // namespace kelvanor::desk
