#include "kelvanor-desk/scripts_window/scripts_window.hpp"

#include "kelvanor-desk/components/window_chrome/window_brand.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "kelvanor-application/scripts/library_paths.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/scripts_window/math_channel_builder.hpp"
#include "kelvanor-desk/scripts_window/new_script_dialog.hpp"
#include "kelvanor-desk/scripts_window/script_library_actions.hpp"
#include "kelvanor-desk/state/publication_requests.hpp"
#include "kelvanor-platform/show_in_folder.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

constexpr kui::Size scripts_window_size{860, 620};
constexpr kui::Size scripts_window_minimum_size{600, 360};

struct TabEntry {
    LibraryTab tab;
    const char* label;
};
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

bool on_tab(const LibraryScript& script, LibraryTab tab) {
    if (script.module || tab == LibraryTab::Modules)
        return script.module && tab == LibraryTab::Modules;
    switch (tab) {
        case LibraryTab::MathChannels:
            return script.kind == ScriptKind::Math;
        case LibraryTab::EventScripts:
            return script.kind == ScriptKind::Events;
        case LibraryTab::Aggregations:
            return script.kind == ScriptKind::Aggregation;
        case LibraryTab::Modules:
            break;
    }
    return false;
}

kui::Div small_muted(std::string text) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The kind the row names: "Module", "Events", "Aggregation (unit)" or a math channel's unit.
std::string kind_label(const LibraryScript& script) {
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
        case ScriptKind::Math:
            break;
    }
    return script.meta->unit;
}

kui::AnyElement icon_button(std::string id, const char* icon, std::string tooltip,
                            kui::ClickHandler on_click) {
    return kui::into_any(kit::Button(std::move(id))
                             .icon(kui::SharedString(icon))
                             .accessible_label(tooltip)
                             .tooltip(tooltip)
                             .variant({design::ButtonKind::transparent_icon, {}})
                             .on_click(std::move(on_click)));
}

kui::AnyElement script_actions(const LibraryScript& script, std::size_t position,
                               kui::Window& window, kui::App& app) {
    auto button = kit::Button("script-actions-" + std::to_string(position))
                      .icon(kui::SharedString("icons/figma-ellipsis.svg"))
                      .accessible_label("Script actions")
                      .tooltip("Script actions")
                      .variant({design::ButtonKind::transparent_icon, {}});
    return kui::into_any(
        std::move(button)
            .dropdown_menu(kui::Corner::top_right,
                           [path = script.file_name](kit::PopupMenu menu, kui::Window&, kui::App&) {
                               return std::move(menu).item(
                                   "Delete\u2026", false, false,
                                   [path](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                       delete_library_script(path, w, a);
                                   });
                           })
            .render(window, app));
}

kui::AnyElement script_row(const LibraryScript& script, std::size_t position, kui::Window& window,
                           kui::App& app) {
    const std::string title =
        script.meta && !script.meta->name.empty() ? script.meta->name : script.file_name;
    auto text = kui::div();
    text.flex().flex_col().flex_grow();
    text.child(kui::text(kui::SharedString(title)));
    text.child(small_muted(script.file_name));
    if (script.error)
        text.child(small_muted(script.error->substr(0, script.error->find('\n'))));
    else if (script.meta && !script.meta->description.empty())
        text.child(small_muted(script.meta->description));
    auto row = kui::div();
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
        .child(std::move(text));
    if (const std::string kind = kind_label(script); !kind.empty())
        row.child(small_muted(kind));
    row.child(script_actions(script, position, window, app));
    return kui::into_any(std::move(row));
}

kui::Div empty_state() {
    auto empty = kui::div();
    empty.flex().flex_col().items_center().gap(kui::rems(4.f / 14)).p(kui::rems(24.f / 14));
    empty.child(kui::text("No matching scripts"));
    empty.child(small_muted("Create or import a script to get started."));
    return empty;
}

}  // namespace

bool script_matches_search(const LibraryScript& script, std::string_view search) {
    if (search.empty())
        return true;
    const std::string wanted = lower(search);
    const auto holds = [&](std::string_view text) {
        return lower(text).find(wanted) != std::string::npos;
    };
    return holds(script.file_name) ||
           (script.meta && (holds(script.meta->name) || holds(script.meta->description)));
}

std::size_t library_scripts_on_tab(LibraryTab tab, const kui::App& app) {
    std::size_t count = 0;
    for (const auto& script : *registry(app).scripts)
        count += on_tab(*script, tab) ? 1 : 0;
    return count;
}

MathChannelManager MathChannelManager::make(kui::Window& window,
                                            kui::Context<MathChannelManager>& cx) {
    MathChannelManager manager;
    manager.search =
        cx.app().template new_entity<kit::InputState>([&](kui::Context<kit::InputState>& ic) {
            return kit::InputState::make(window, ic)
                .placeholder("Search name, path, or description");
        });
    manager.search_changes = cx.template subscribe<kit::InputEvent>(
        *manager.search, [](MathChannelManager&, const kui::Entity<kit::InputState>&,
                            const kit::InputEvent& event, kui::Context<MathChannelManager>& c) {
            if (event.kind == kit::InputEvent::Kind::change)
                c.notify();
        });
    manager.registry_observation =
        cx.template observe(cx.app().global<MathChannelRegistryEntity>().entity,
                            [](MathChannelManager&, const kui::Entity<MathChannelRegistry>&,
                               kui::Context<MathChannelManager>& c) { c.notify(); });
    return manager;
}

void MathChannelManager::show_editor(std::string path, kui::Entity<MathChannelEditor> opened,
                                     kui::Context<MathChannelManager>& cx) {
    editor_path = std::move(path);
    editor_leave = cx.template subscribe<LeaveEditor>(
        opened, [](MathChannelManager& self, const kui::Entity<MathChannelEditor>&,
                   const LeaveEditor& leave, kui::Context<MathChannelManager>& c) {
            self.editor.reset();
            c.notify();
            if (leave.open_next)
                c.app().defer(
                    [next = *leave.open_next](kui::App& app) { open_library_script(next, app); });
        });
    // The editor's unsaved and saving states are part of what the window publishes.
    editor_changes =
        cx.template observe(opened, [](MathChannelManager&, const kui::Entity<MathChannelEditor>&,
                                       kui::Context<MathChannelManager>& c) {
            request_area_publication(c.app(), scripts_window_area);
        });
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
    if (editor) {
        view.child(kui::into_any(kui::to_any_view(*editor)));
        kit::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
    auto weak = cx.weak_entity();
    auto tabs = kui::div();
    tabs.flex().flex_row().gap(kui::rems(4.f / 14));
    for (const TabEntry& entry : library_tabs) {
        tabs.child(render_dialog_button(DialogButton{
            .id = "script-tab-" + std::to_string(static_cast<int>(entry.tab)),
            .label = entry.label,
            .style = entry.tab == tab ? ButtonKind::primary : ButtonKind::secondary,
            .on_click = [weak, chosen = entry.tab](const kui::ClickEvent&, kui::Window&,
                                                   kui::App& app) {
                (void)app.update(weak,
                                 [&](MathChannelManager& m, kui::Context<MathChannelManager>& c) {
                                     if (m.tab != chosen) {
                                         m.tab = chosen;
                                         c.notify();
                                     }
                                 });
            }}));
    }
    auto toolbar = kui::div();
    toolbar.flex().flex_row().items_center().gap(kui::rems(8.f / 14)).p(kui::rems(8.f / 14));
    toolbar.child(std::move(tabs));
    auto spacer = kui::div();
    spacer.flex_grow();
    toolbar.child(std::move(spacer));
    toolbar.child(icon_button("reload-scripts", "icons/rotate-cw.svg", "Reload scripts",
                              [](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                                  MathChannelRegistry::rescan(app);
                              }));
    toolbar.child(icon_button("open-script-folder", "icons/folder-open.svg", "Open script folder",
                              [](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                                  open_script_folder(registry(app).root, app);
                              }));
    toolbar.child(render_dialog_button(DialogButton{
        .id = "new-script",
        .label = "New",
        .style = ButtonKind::primary,
        .on_click = [current = tab](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
            if (current == LibraryTab::MathChannels)
                open_new_math_channel_dialog(w, app);
            else
                open_new_script_dialog(current, w, app);
        }}));
    toolbar.child(render_dialog_button(
        DialogButton{.id = "import-script",
                     .label = "Import\u2026",
                     .style = ButtonKind::secondary,
                     .on_click = [](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                         choose_script_to_import(w, app);
                     }}));
    view.child(std::move(toolbar));
    if (search) {
        auto search_row = kui::div();
        search_row.flex().flex_col().px(kui::rems(8.f / 14)).pb(kui::rems(8.f / 14));
        search_row.child(kit::Input(*search).render(window, cx.app()));
        view.child(std::move(search_row));
    }

    auto list = kui::div();
    list.id("script-library-list")
        .flex()
        .flex_col()
        .flex_grow()
        .min_h(kui::px(0))
        .overflow_y_scroll()
        .px(kui::rems(8.f / 14));
    const auto& scripts = *registry(cx.app()).scripts;
    const std::string searched = search ? cx.app().read(*search).text() : std::string();
    std::size_t shown = 0;
    for (const auto& script : scripts)
        if (on_tab(*script, tab) && script_matches_search(*script, searched))
            list.child(script_row(*script, shown++, window, cx.app()));
    if (shown == 0)
        list.child(empty_state());
    view.child(std::move(list));
    kit::Root::append_layers(view, window, cx.app());
    return kui::into_any(std::move(view));
}

std::optional<kui::WindowHandle> show_scripts_window(kui::App& app) {
    if (const auto* open = app.try_global<MathChannelManagerWindow>(); open && open->window) {
        const kui::WindowHandle handle = *open->window;
        if (app.update_window(handle, [](kui::Window& w, kui::App&) { w.refresh(); }))
            return handle;
    }
    kui::WindowOptions options;
    options.title = "Scripts";
    options.size = scripts_window_size;
    options.minimum_size = scripts_window_minimum_size;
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
    app.set_global(MathChannelManagerWindow{.window = *opened, .manager = made});
    (void)app.update_window(*opened, [](kui::Window& window, kui::App&) {
        window.on_close([](kui::Window&, kui::App& a) {
            a.set_global(MathChannelManagerWindow{});
            request_area_publication(a, scripts_window_area);
        });
    });  // just opened: it exists
    if (auto manager = made ? made->upgrade() : std::nullopt) {
        app.observe(*manager, [](const kui::Entity<MathChannelManager>&,
                                 kui::App& a) { request_area_publication(a, scripts_window_area); })
            .detach();
    }
    request_area_publication(app, scripts_window_area);
    // The assistant side sees the window among the program's windows.
    register_window_metadata(app, scripts_window_role, scripts_window_title, *opened);
    return *opened;
}

namespace {

std::optional<kui::WeakEntity<MathChannelManager>> open_manager(const kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    return open ? open->manager : std::nullopt;
}

}  // namespace

void show_script_in_scripts_window(std::string path, std::string text, kui::App& app) {
    const auto handle = show_scripts_window(app);
    if (!handle)
        return;
    const auto manager = open_manager(app);
    if (!manager)
        return;
    (void)app.update_window(*handle, [&](kui::Window& window, kui::App& a) {
        (void)a.update(*manager, [&](MathChannelManager& m, kui::Context<MathChannelManager>& cx) {
            if (m.editor && a.read(*m.editor).path == path)
                return;  // already open: its text stays
            if (m.editor && (a.read(*m.editor).dirty || a.read(*m.editor).saving)) {
                // The open edits are not lost: the editor asks first, and the script is read
                // again once it has left.
                a.update(*m.editor, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& ec) {
                    e.request_leave(path, window, ec);
                });
                return;
            }
            m.show_editor(path, MathChannelEditor::for_text(path, std::move(text), window, a), cx);
        });
    });  // the window closed meanwhile: the request is dropped
}

void open_script_folder(std::filesystem::path folder, kui::App& app) {
    app.background().run([folder = std::move(folder)] {
        if (auto opened = platform::open_folder(folder); !opened)
            log()->warn("Cannot open the script folder: {}", opened.error().message);
    });
}

void open_library_script(std::string path, kui::App& app) {
    const std::filesystem::path root = registry(app).root;
    app.foreground()
        .spawn([root, path = std::move(path), &app]() -> kui::Task<void> {
            auto reading =
                app.background().spawn([root, path]() -> std::expected<std::string, std::string> {
                    auto file = application::resolve_library_script_path(root, path);
                    if (!file)
                        return std::unexpected(file.error().message);
                    auto bytes = application::read_script_file(*file);
                    if (!bytes)
                        return std::unexpected(bytes.error().message);
                    return std::string(bytes->begin(), bytes->end());
                });
            auto text = co_await reading;
            if (!text) {
                log()->error("Cannot open script: {}", text.error());
                co_return;
            }
            show_script_in_scripts_window(path, std::move(*text), app);
        })
        .detach();
}

}  // namespace kelvanor::desk
