/*
 * Runs the scripts window, where a tabbed, searchable library list gives way to an editor while a
 * script is open. A change of tab, search text or registry raises the manager's generation; the
 * listing is then computed on the background pool and applied on the UI side if the generation
 * still matches. The window and a weak handle to its manager live in the MathChannelManagerWindow
 * global, which is how the free functions find them. Opening a script reads its text in the
 * background first, then shows the window and hands the text to the manager.
 */
#include "kelvanor-desk/scripts_window/scripts_window.hpp"

#include "kelvanor-desk/components/window_chrome/secondary_window_options.hpp"
#include "kelvanor-desk/components/window_chrome/window_brand.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <utility>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/components/body_with_scrollbar.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/scripts_window/library_script_text.hpp"
#include "kelvanor-desk/scripts_window/math_channel_builder.hpp"
#include "kelvanor-desk/scripts_window/new_script_dialog.hpp"
#include "kelvanor-desk/scripts_window/script_library_actions.hpp"
#include "kelvanor-desk/scripts_window/scripts_navigation.hpp"
#include "kelvanor-platform/show_in_folder.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "scripts_window/scripts_window_closing.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/uniform_list.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

constexpr kui::Size scripts_window_size{860, 620};
constexpr kui::Size scripts_window_minimum_size{600, 360};

struct TabEntry {
    LibraryTab tab;
    const char* label;
};
// The order here is the order of the tabs on screen, and each position also becomes part of its
// tab's element id.
constexpr TabEntry library_tabs[] = {{LibraryTab::MathChannels, "Math channels"},
                                     {LibraryTab::EventScripts, "Event scripts"},
                                     {LibraryTab::Aggregations, "Aggregations"},
                                     {LibraryTab::Modules, "Modules"}};

auto log() {
    return telemetry::module_logger("kelvanor_desk::math_channels");
}

const MathChannelRegistry& registry(const kui::App& app) {
    return app.global<MathChannelRegistryEntity>().entity.read(app);
}

kui::Div small_muted(std::string text) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

// The kind the row names: "Module", "Events", "Aggregation (unit)" or a math channel's unit.
std::string kind_label(const LibraryScript& script) {
    // Modules are settled before meta is looked at, so one without meta still gets its label; any
    // other script without meta gets none.
    if (script.module)
        return "Module";
    if (!script.meta)
        return "";
    switch (script.kind) {
        case ScriptKind::Events:
            return "Events";
        case ScriptKind::Aggregation:
            return script.meta->unit.empty() ? "Aggregation"
                                             : "Aggregation (" + script.meta->unit + ")";
        // Math shares the return below the switch, which names the unit alone and may be empty.
        case ScriptKind::Math:
            break;
    }
    return script.meta->unit;
}

// Without a line break find gives npos and substr takes the whole text. The carriage return of a
// Windows line end is dropped as well: "bad call\r\nmore" gives "bad call".
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A module tells its problem or how many library scripts require it; a script its description.
std::string detail_line(const LibraryScript& script, std::optional<std::size_t> usage_count) {
    if (script.module) {
        // A module's error takes the place of its usage count, as the row has one detail line.
        if (script.error)
            return first_line(*script.error);
        // A missing count and a count of zero read alike: the module is not required by any
        // script.
        const std::size_t count = usage_count.value_or(0);
        if (count == 0)
            return "Not required by any script";
        return count == 1 ? "Required by 1 file"
                          : "Required by " + std::to_string(count) + " files";
    }
    // An empty text tells script_row to leave the detail line out.
    return script.meta ? script.meta->description : std::string();
}

// The tooltip serves as the accessible label too, since the button shows no text of its own.
kui::AnyElement icon_button(std::string id, kui::SharedString icon, std::string tooltip,
                            kui::ClickHandler on_click) {
    return kui::into_any(kit::Button(std::move(id))
                             .icon(kui::SharedString(icon))
                             .accessible_label(tooltip)
                             .tooltip(tooltip)
                             .variant({design::ButtonKind::transparent_icon, {}})
                             .on_click(std::move(on_click)));
}

// The row's position goes into the button's id to keep the ids of the rows apart. The menu's
// handlers carry a copy of the file name, because they run after the reference to the script has
// gone out of use.
kui::AnyElement script_actions(const LibraryScript& script, std::size_t position,
                               kui::Window& window, kui::App& app) {
    auto button = kit::Button("script-actions-" + std::to_string(position))
                      .icon(IconName::path(IconName::figma_ellipsis))
                      .accessible_label("Script actions")
                      .tooltip("Script actions")
                      .variant({design::ButtonKind::transparent_icon, {}});
    return kui::into_any(
        std::move(button)
            .dropdown_menu(kui::Corner::top_left,
                           [path = script.file_name](kit::PopupMenu menu, kui::Window&, kui::App&) {
                               return std::move(menu).item(
                                   "Delete\u2026", false, false,
                                   [path](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                       delete_library_script(path, w, a);
                                   });
                           })
            .render(window, app));
}

// A script that loads shows a check, one that fails to load the warning sign.
kui::AnyElement script_status_icon(const LibraryScript& script) {
    const bool failed = script.error.has_value();
    return kui::into_any(
        kit::Icon(kui::SharedString(failed ? IconName::path(IconName::triangle_alert)
                                           : IconName::path(IconName::check)))
            .with_color(design::design_color(failed ? "warning" : "success")));
}

kui::AnyElement script_row(const LibraryScript& script, std::optional<std::size_t> usage_count,
                           std::size_t position, kui::Window& window, kui::App& app) {
    // The file name stands in when the script has no meta or its meta has an empty name.
    const std::string title =
        script.meta && !script.meta->name.empty() ? script.meta->name : script.file_name;
    auto text = kui::div();
    text.flex().flex_col().flex_grow();
    // The title, then the kind it is in muted colour.
    auto heading = kui::div();
    heading.flex().flex_row().items_center().gap(kui::rems(8.f / 14));
    heading.child(kui::text(kui::SharedString(title)));
    if (const std::string kind = kind_label(script); !kind.empty()) {
        auto kind_text = kui::div();
        kind_text.text_color(design::design_color("muted"))
            .child(kui::text(kui::SharedString(kind)));
        heading.child(std::move(kind_text));
    }
    text.child(std::move(heading));
    text.child(small_muted(script.file_name));
    if (const std::string detail = detail_line(script, usage_count); !detail.empty())
        text.child(small_muted(detail));
    auto row = kui::div();
    // The id follows the place in the list, not the script: after a new search the same id can
    // belong to another file. The click handler therefore carries the file name itself.
    row.id(kui::ElementId("script-row", position))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(8.f / 14))
        .px(kui::rems(8.f / 14))
        .py(kui::rems(6.f / 14))
        .rounded(kui::rems(4.f / 14))
        .cursor_pointer()
        .hover([](kui::StyleRefinement s) { return s.bg(design::design_color("hover")); })
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(script.file_name))
        .on_click([path = script.file_name](const kui::ClickEvent&, kui::Window&, kui::App& app) {
            open_library_script(path, app);
        })
        .child(script_status_icon(script))
        .child(std::move(text));
    row.child(script_actions(script, position, window, app));
    return kui::into_any(std::move(row));
}

// Every row takes the height of one with its title, path and detail line, so that the list can
// build only the rows in view.
constexpr float script_row_height_rems = 64.F / 14;

// The listing's matches as rows, only those in view built, with the kit's scrollbar beside them.
kui::AnyElement script_list(const SharedLibraryListing& listing,
                            const kui::UniformListScrollHandle& scroll) {
    // The callback holds the listing by shared pointer, so rows built later still use matches,
    // counts and scripts that belong together, even if the manager has moved on to a newer
    // listing.
    auto list = kui::uniform_list(
        "script-library-list", listing->matches.size(),
        [listing](std::size_t start, std::size_t end, kui::Window& w, kui::App& app) {
            const auto& scripts = *listing->snapshot;
            std::vector<kui::AnyElement> rows;
            for (std::size_t position = start; position < end; ++position) {
                // A match is an index into the snapshot, not a script. With matches {4, 9},
                // position 1 shows scripts[9], and its usage count is looked up under 9 as well.
                const std::size_t index = listing->matches[position];
                const auto count = listing->usage_counts.find(index);
                auto item = kui::div();
                item.flex().flex_col().justify_center().w_full().h(
                    kui::rems(script_row_height_rems));
                item.child(script_row(*scripts[index],
                                      count == listing->usage_counts.end()
                                          ? std::nullopt
                                          : std::optional<std::size_t>(count->second),
                                      position, w, app));
                rows.push_back(kui::into_any(std::move(item)));
            }
            return rows;
        });
    // The minimum height of zero lets the list shrink below its content in the column, so that it
    // scrolls instead of pushing past the window.
    list.track_scroll(scroll).w_full().flex_grow().min_h(kui::px(0)).px(kui::rems(8.f / 14));
    return body_with_scrollbar(kui::into_any(std::move(list)), kit::scrollbar_handle(scroll),
                               "script-library-scrollbar");
}

// A null description leaves the second line out.
kui::Div empty_state(const char* title, const char* description) {
    auto empty = kui::div();
    empty.flex().flex_col().items_center().gap(kui::rems(4.f / 14)).p(kui::rems(24.f / 14));
    empty.child(kui::text(title));
    if (description)
        empty.child(small_muted(description));
    return empty;
}

LibraryScripts library_snapshot(const kui::App& app) {
    return registry(app).scripts;
}

}  // namespace

// Builds the manager as a local value, so the callbacks set up here take the manager as an
// argument when they run and never capture this one. The subscriptions are kept in its members.
MathChannelManager MathChannelManager::make(kui::Window& window,
                                            kui::Context<MathChannelManager>& cx) {
    MathChannelManager manager;
    release_listing_in_background(cx);
    manager.search =
        cx.app().template new_entity<kit::InputState>([&](kui::Context<kit::InputState>& ic) {
            return kit::InputState::make(window, ic)
                .placeholder("Search name, path, or description");
        });
    manager.search_changes = cx.template subscribe<kit::InputEvent>(
        *manager.search, [](MathChannelManager& self, const kui::Entity<kit::InputState>&,
                            const kit::InputEvent& event, kui::Context<MathChannelManager>& c) {
            // Other events of the input leave the query as it was and need no new listing.
            if (event.kind == kit::InputEvent::Kind::change)
                self.invalidate_listing(c);
        });
    // The registry tells of library changes through this observation alone, so actions such as a
    // rescan need not refresh the list themselves.
    manager.registry_observation = cx.template observe(
        cx.app().global<MathChannelRegistryEntity>().entity,
        [](MathChannelManager& self, const kui::Entity<MathChannelRegistry>&,
           kui::Context<MathChannelManager>& c) { self.invalidate_listing(c); });
    // The first computation starts once the manager is in place.
    cx.app().defer([weak = cx.weak_entity()](kui::App& app) {
        (void)app.update(weak, [](MathChannelManager& m, kui::Context<MathChannelManager>& c) {
            // Leaves the generation alone, as no input has changed. If a computation has already
            // begun by now, the call does nothing.
            m.refresh_library_listing(c);
            c.notify();
        });
    });
    return manager;
}

// Gives up the listing for release elsewhere and leaves an empty one in its place, never a null
// pointer: render and refresh_library_listing read through listing without a test.
void release_listing_in_background(kui::Context<MathChannelManager>& cx) {
    release_caches_in_background(cx, [](MathChannelManager& manager) {
        manager.cancel_flag->store(true);
        return std::exchange(manager.listing, empty_library_listing());
    });
}

MathChannelManager::~MathChannelManager() {
    // A manager that was moved from may hold no flag, hence the test. For a live one, setting it
    // tells a running computation that its result is no longer wanted.
    if (cancel_flag)
        cancel_flag->store(true);
}

// Call this after any change to what the listing depends on. The generation marks a running
// computation as stale, and the flag asks it to stop early. If one is running, the refresh here
// returns at once and apply_listing starts the next one when the old one reports back; otherwise a
// new one starts now.
void MathChannelManager::invalidate_listing(kui::Context<MathChannelManager>& cx) {
    ++generation;
    cancel_flag->store(true);
    refresh_library_listing(cx);
    cx.notify();
}

// Keeps at most one computation in flight per manager. It takes the tab, search text and library
// as they are now, so the caller changes those first.
void MathChannelManager::refresh_library_listing(kui::Context<MathChannelManager>& cx) {
    if (refreshing)
        return;  // the computation in flight compares the generation when it ends
    kui::App& app = cx.app();
    LibraryScripts snapshot = library_snapshot(app);
    std::string text = search ? app.read(*search).text() : std::string();
    // Nothing to do when the listing already answers this tab, text and snapshot, for example
    // after a letter was typed and deleted again.
    if (listing->fits(tab, text, snapshot))
        return;
    refreshing = true;
    // Each computation gets a flag of its own. The previous one may have been set to true, and
    // using it again would cancel the new work from the start.
    cancel_flag = std::make_shared<std::atomic<bool>>(false);
    // The task holds the manager weakly, so it does not keep a closed window's state alive. The
    // generation is copied now, to be compared with the manager's when the result arrives.
    app.foreground()
        .spawn([text = std::move(text), snapshot = std::move(snapshot), cancel = cancel_flag,
                started = generation, chosen = tab, weak = cx.weak_entity(),
                &app]() mutable -> kui::Task<void> {
            // The pool's job works on its own text, snapshot, tab and flag and never touches the
            // manager, which belongs to the UI side.
            auto computing = app.background().spawn(
                [text = std::move(text), snapshot = std::move(snapshot), cancel, chosen] {
                    return compute_library_listing(text, snapshot, *cancel, chosen);
                });
            auto computed = co_await computing;
            const bool applied =
                app.update(weak,
                           [&](MathChannelManager& m, kui::Context<MathChannelManager>& c) {
                               m.apply_listing(started, std::move(computed), c);
                           })
                    .has_value();
            // If the update did not run, computed was not moved from and still owns the listing.
            // It goes to the pool to be freed there, since a large one could hold up the UI
            // thread.
            if (!applied && computed)  // the window closed meanwhile
                app.background().run(
                    [dropped = std::make_shared<LibraryListing>(std::move(*computed))] {});
        })
        .detach();
}

// Takes the result of the one computation in flight. Say it started at generation 4 and two
// letters were typed meanwhile: the manager is at 6, so the result is dropped and one new
// computation covers both letters. With the generations equal, a result replaces the listing, and
// an empty one leaves it as it is.
void MathChannelManager::apply_listing(std::uint64_t started_generation,
                                       std::optional<LibraryListing> computed,
                                       kui::Context<MathChannelManager>& cx) {
    // Must be cleared before the refresh below, which returns at once while it is set; otherwise a
    // stale result would never be followed by a new one.
    refreshing = false;
    kui::App& app = cx.app();
    if (generation != started_generation) {
        if (computed)  // stale: freed on the pool, and the newest state computed next
            app.background().run(
                [dropped = std::make_shared<LibraryListing>(std::move(*computed))] {});
        refresh_library_listing(cx);
    } else if (computed) {
        // The exchange happens here, while the capture is made, so listing already holds the new
        // result when the job is queued. The job's one task is to let go of the old listing on the
        // pool.
        app.background().run(
            [replaced = std::exchange(
                 listing, std::make_shared<const LibraryListing>(std::move(*computed)))] {});
    }
    // Notifies even when nothing was replaced: refreshing has changed, and both the window and the
    // published view depend on it.
    cx.notify();
}

// Puts an editor in the library's place. Both handles below are overwritten, so those of an
// earlier editor do not outlive it here. The opened entity is moved into editor last, because the
// subscriptions still need it.
void MathChannelManager::show_editor(std::string path, kui::Entity<MathChannelEditor> opened,
                                     kui::Context<MathChannelManager>& cx) {
    editor_path = std::move(path);
    editor_leave = cx.template subscribe<LeaveEditor>(
        opened, [](MathChannelManager& self, const kui::Entity<MathChannelEditor>&,
                   const LeaveEditor& leave, kui::Context<MathChannelManager>& c) {
            // Resetting the editor brings the library back. editor_path is left alone, so the
            // published view goes on naming this script as selected. The next script, if there is
            // one, is opened in a deferred call, after this update of the manager has ended.
            self.editor.reset();
            c.notify();
            if (leave.open_next)
                c.app().defer(
                    [next = *leave.open_next](kui::App& app) { open_library_script(next, app); });
        });
    // The editor's unsaved and saving states are part of what the window publishes.
    editor_changes = cx.template observe(
        opened, [](MathChannelManager&, const kui::Entity<MathChannelEditor>&,
                   kui::Context<MathChannelManager>& c) { refresh_scripts_navigation(c.app()); });
    editor = std::move(opened);
    cx.notify();
}

kui::AnyElement MathChannelManager::render(kui::Window& window,
                                           kui::Context<MathChannelManager>& cx) {
    auto view = kui::div();
    view.relative_position()
        .size_full()
        .flex()
        .flex_col()
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"));
    view.child(secondary_title_bar(window, cx.app()));
    // An open editor takes the whole area below the title bar, and neither tabs nor list are
    // built.
    if (editor) {
        view.child(kui::into_any(kui::to_any_view(*editor)));
        // The layers are added last here and at the end of the function, so that menus and dialogs
        // lie above the content.
        kit::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
    auto weak = cx.weak_entity();
    auto tabs = kui::div();
    // The kit's tab bar: the current tab underlined, each as tall as a control.
    tabs.flex().flex_row().h(kui::rems(design::design_geometry("control")));
    for (std::size_t position = 0; position < std::size(library_tabs); ++position) {
        const TabEntry& entry = library_tabs[position];
        const bool current = entry.tab == tab;
        auto button = kit::underline_tab(current, kit::tertiary_color(), cx.app());
        button.id(kui::ElementId(kui::SharedString("script-tab"), position))
            .role(kui::AccessRole::tab)
            .aria_selected(current)
            .aria_label(kui::SharedString(entry.label))
            .cursor_pointer()
            .child(kui::text(kui::SharedString(entry.label)))
            .on_click(
                [weak, chosen = entry.tab](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                    (void)app.update(
                        weak, [&](MathChannelManager& m, kui::Context<MathChannelManager>& c) {
                            // A click on the current tab changes nothing, so it neither cancels a
                            // running computation nor raises the generation.
                            if (m.tab != chosen) {
                                m.tab = chosen;
                                m.invalidate_listing(c);
                            }
                        });
                });
        tabs.child(std::move(button));
    }
    // The tabs above the search and the library's actions.
    auto tabs_row = kui::div();
    tabs_row.flex()
        .flex_row()
        .items_center()
        .px(kui::rems(8.f / 14))
        .pt(kui::rems(design::design_geometry("content_top_gap")));
    tabs_row.child(std::move(tabs));
    auto toolbar = kui::div();
    toolbar.flex().flex_row().items_center().gap(kui::rems(8.f / 14)).p(kui::rems(8.f / 14));
    view.child(std::move(tabs_row));
    if (search) {
        auto field = kui::div();
        // The field spans the room left of the buttons, so its placeholder reads inside it.
        field.flex_grow().flex().flex_col().child(kit::Input(*search).render(window, cx.app()));
        toolbar.child(std::move(field));
    }
    toolbar.child(render_dialog_button(
        DialogButton{.id = "new-script",
                     .label = "New",
                     .style = ButtonKind::primary,
                     .on_click =
                         [current = tab](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                             // The tab is the one shown when the button was built; switching tabs
                             // notifies the manager, which renders the button anew. Math channels
                             // have a dialog of their own, and the other tabs share one that is
                             // told which tab it serves.
                             if (current == LibraryTab::MathChannels)
                                 open_new_math_channel_dialog(w, app);
                             else
                                 open_new_script_dialog(current, w, app);
                         },
                     .icon = IconName::path(IconName::figma_plus).str()}));
    toolbar.child(render_dialog_button(
        DialogButton{.id = "import-script",
                     .label = "Import\u2026",
                     .style = ButtonKind::secondary,
                     .on_click = [](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                         choose_script_to_import(w, app);
                     }}));
    toolbar.child(icon_button("reload-scripts", IconName::path(IconName::rotate_cw),
                              "Reload scripts",
                              [](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                                  // No refresh is needed at this point: the manager observes the
                                  // registry and lists again when that changes.
                                  MathChannelRegistry::rescan(app);
                              }));
    toolbar.child(icon_button("open-script-folder", "icons/folder-open.svg", "Open script folder",
                              [](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                                  open_script_folder(registry(app).root, app);
                              }));
    view.child(std::move(toolbar));

    // The rows show the listing's own snapshot: a newer library shows once it is listed.
    const std::string searched = search ? cx.app().read(*search).text() : std::string();
    // Compares what the listing was made for, not whether one is being computed. After a rescan
    // with the same tab and text the old rows stay up until the new ones arrive, but a listing for
    // "br" is not shown under the search "bra".
    if (listing->tab != tab || listing->query != searched)
        view.child(empty_state("Searching scripts\u2026", nullptr));
    else if (listing->matches.empty())
        view.child(empty_state("No matching scripts", "Create or import a script to get started."));
    else
        view.child(script_list(listing, scroll));
    kit::Root::append_layers(view, window, cx.app());
    return kui::into_any(std::move(view));
}

kui::WindowOptions scripts_window_options(float font_size_px,
                                          const std::optional<kui::Bounds>& primary_display) {
    return secondary_window_options("Kelvanor - Scripts", scripts_window_size,
                                    scripts_window_minimum_size, font_size_px, primary_display);
}

// Brings the open window to the front or opens a new one, so callers need not ask which. Returns
// nullopt when opening fails, after logging the reason.
std::optional<kui::WindowHandle> show_scripts_window(kui::App& app) {
    if (const auto* open = app.try_global<MathChannelManagerWindow>(); open && open->window) {
        const kui::WindowHandle handle = *open->window;
        // The update fails if the stored window no longer exists; control then falls through and a
        // new one is opened.
        if (app.update_window(handle, [](kui::Window& w, kui::App&) {
                w.activate();
                w.refresh();
            }))
            return handle;
    }
    const auto primary = app.primary_display();
    kui::WindowOptions options =
        scripts_window_options(orsolt::ui::Theme::global(app).font_size,
                               primary ? std::optional(primary->bounds) : std::nullopt);
    // Filled in by the callback while the window is being built. It is weak, so the global does
    // not keep the manager alive: the window's root view does that.
    std::optional<kui::WeakEntity<MathChannelManager>> made;
    auto opened = app.open_window(options, [&made](kui::Window& window, kui::App& a) {
        auto manager =
            a.new_entity<MathChannelManager>([&window](kui::Context<MathChannelManager>& cx) {
                return MathChannelManager::make(window, cx);
            });
        made = manager.downgrade();
        return kui::to_any_view(kit::Root::make(kui::to_any_view(manager), window, a));
    });
    if (!opened) {
        log()->error("Cannot open Scripts: {}", opened.error().message);
        return std::nullopt;
    }
    // Set before the handlers and the refresh below, since the navigation finds the window through
    // this global.
    app.set_global(MathChannelManagerWindow{.window = *opened, .manager = made});
    (void)app.update_window(*opened, [](kui::Window& window, kui::App&) {
        keep_scripts_window_for_unsaved_edits(window);
        window.on_close([](kui::Window&, kui::App& a) {
            // The global is emptied first, so that the refresh finds no manager and publishes a
            // view without a window.
            a.set_global(MathChannelManagerWindow{});
            refresh_scripts_navigation(a);
        });
    });  // just opened: it exists
    if (auto manager = made ? made->upgrade() : std::nullopt) {
        // Every notification of the manager leads to a refresh, which publishes only if something
        // differs. Detached, because no member holds this observation.
        app.observe(*manager, [](const kui::Entity<MathChannelManager>&,
                                 kui::App& a) { refresh_scripts_navigation(a); })
            .detach();
    }
    // The assistant side sees the window among the program's windows, and under that name in
    // its navigation.
    register_window_metadata(app, scripts_window_role, scripts_window_title, *opened);
    // Publishes the newly opened window at once; the observation above would wait for the
    // manager's next change.
    refresh_scripts_navigation(app);
    return *opened;
}

namespace {

// The handle is still weak: a caller has to expect that an update through it fails.
std::optional<kui::WeakEntity<MathChannelManager>> open_manager(const kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    return open ? open->manager : std::nullopt;
}

}  // namespace

// Shows the script in the window, opening that if need be. There are three outcomes: the script is
// already open and stays untouched, the open editor has edits or a save under way and is asked to
// leave first, or a new editor takes over with the text given.
void show_script_in_scripts_window(std::string path, std::string text, kui::App& app) {
    const auto handle = show_scripts_window(app);
    if (!handle)
        return;
    const auto manager = open_manager(app);
    if (!manager)
        return;
    // The result is nested: the outer one fails when the window is gone, the inner one when the
    // manager is. The two are logged separately below.
    auto shown = app.update_window(*handle, [&](kui::Window& window, kui::App& a) {
        return a.update(*manager, [&](MathChannelManager& m, kui::Context<MathChannelManager>& cx) {
            if (m.editor && a.read(*m.editor).path == path)
                return;  // already open: its text stays
            // A save still running counts like unsaved edits, so the editor is not replaced in the
            // middle of it.
            if (m.editor && (a.read(*m.editor).dirty || a.read(*m.editor).saving)) {
                // The open edits are not lost: the editor asks first, and the script is read
                // again once it has left.
                a.update(*m.editor, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& ec) {
                    e.request_leave({.kind = LeaveTarget::Kind::script, .path = path}, true, window,
                                    ec);
                });
                return;
            }
            // The path is copied because it is used twice in this call, while the text is moved
            // into the editor, its last use.
            m.show_editor(path, MathChannelEditor::for_text(path, std::move(text), window, a), cx);
        });
    });
    // The window or its manager went meanwhile: the request is dropped.
    if (!shown)
        log_error_text(shown.error().message);
    else if (!*shown)
        log_error_text(shown->error().message);
}

// Opens the folder on the pool, so a slow system call does not hold up the window. A failure is
// logged and not shown.
void open_script_folder(std::filesystem::path folder, kui::App& app) {
    app.background().run([folder = std::move(folder)] {
        if (auto opened = platform::open_folder(folder); !opened)
            log_error_text(opened.error().message);
    });
}

// Reads the script before any window is touched. The root is taken from the registry here, on the
// UI side, and the pool's job gets a copy of it.
void open_library_script(std::string path, kui::App& app) {
    const std::filesystem::path root = registry(app).root;
    app.foreground()
        .spawn([root, path = std::move(path), &app]() -> kui::Task<void> {
            // The path is copied into the job, not moved, because it is needed again once the text
            // has arrived.
            auto reading = app.background().spawn(
                [root, path] { return read_library_script_text(root, path); });
            auto text = co_await reading;
            // A file that cannot be read ends the task here: no window opens, and an editor
            // already open stays as it is.
            if (!text) {
                log()->error("Cannot open script: {}", text.error());
                co_return;
            }
            // Back on the foreground side, where windows may be changed. The unsaved edits are
            // checked in this call and not before the read, so edits made while the file was being
            // read count too.
            show_script_in_scripts_window(path, std::move(*text), app);
        })
        .detach();
}

}  // namespace kelvanor::desk
