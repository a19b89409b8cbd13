// The root view's draw: the title bar with one tab per page, the add-page button and the
// frame-rate readout, over the window body of files column, active page and side column, with a
// drop target over the whole window and the kit's overlay layers last.

#include <fmt/format.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/video_fullscreen.hpp"
#include "kelvanor-desk/components/pointer_held.hpp"
#include "kelvanor-desk/components/settings_opener.hpp"
#include "kelvanor-desk/components/window_chrome/window_brand.hpp"
#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/root/add_page_menu.hpp"
#include "kelvanor-desk/root/cloud_browser_sheet.hpp"
#include "kelvanor-desk/root/expanded_view.hpp"
#include "kelvanor-desk/root/frame_rate_readout.hpp"
#include "kelvanor-desk/root/page_directory.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/video/video_actions.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/window_chrome/title_bar.hpp"
#include "orsolt-ui/window_chrome/window_border.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

constexpr float body_padding_px = 8.0F;
constexpr float readout_width_rems = 64.0F / 14.0F;  // "120 FPS" and a little room

// Runs a page list operation on the page of this tab, while the root view lives.
kui::ClickHandler tab_operation(kui::WeakEntity<Root> root, std::uint64_t sequence,
                                void (Root::*operation)(std::uint64_t, kui::Window&,
                                                        kui::Context<Root>&)) {
    return [root, sequence, operation](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        (void)app.update(root, [&](Root& view, kui::Context<Root>& cx) {
            (view.*operation)(sequence, window, cx);
        });  // a released root view takes no press
    };
}

// Appends a clickable entry with its icon.
orsolt::ui::PopupMenu with_item(orsolt::ui::PopupMenu menu, std::string_view text,
                                std::string_view icon, bool disabled, kui::ClickHandler handler) {
    menu = std::move(menu).item(kui::SharedString(std::string(text)), false, disabled,
                                std::move(handler));
    auto& last = menu.items().back();
    last = orsolt::ui::PopupMenuItem::icon_of(
        std::move(last), orsolt::ui::Icon(kui::SharedString(std::string(icon))));
    return menu;
}

// A separator only after an entry that is not one.
orsolt::ui::PopupMenu with_separator(orsolt::ui::PopupMenu menu) {
    const auto& items = menu.items();
    if (items.empty() || items.back().kind == orsolt::ui::PopupMenuItem::Kind::separator)
        return menu;
    return std::move(menu).separator();
}

// The page's menu, the same from the tab's button and from a right click on the tab: the last
// page can never be removed from it.
orsolt::ui::PopupMenu page_actions_menu(orsolt::ui::PopupMenu menu, kui::WeakEntity<Root> root,
                                        std::uint64_t sequence, bool can_remove) {
    menu = with_item(std::move(menu), "Settings", IconName::path(IconName::figma_settings), false,
                     [root, sequence](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
                         // The settings open on no particular tab; their Page tab is this page's.
                         const auto view = root.upgrade();
                         if (!view)
                             return;
                         for (const PageEntry& entry : view->read(app).pages())
                             if (entry.sequence == sequence)
                                 return open_settings_for_page(entry.view.entity_id(), window, app);
                         open_settings(window, app);
                     });
    menu = with_item(with_separator(std::move(menu)), "Export Page", "icons/figma-upload.svg",
                     false, tab_operation(root, sequence, &Root::export_page));
    menu =
        with_item(with_separator(std::move(menu)), "Duplicate Page", IconName::path(IconName::copy),
                  false, tab_operation(root, sequence, &Root::duplicate_page));
    menu = with_item(with_separator(std::move(menu)), "Remove Page", "icons/figma-trash.svg",
                     !can_remove, tab_operation(root, sequence, &Root::remove_page));
    menu.items().back().danger = true;  // it throws the page and its widgets away
    return menu;
}

// The tab's "Page actions" button: the same menu as a right click on the tab. Keyed by the
// page's sequence number like the tab; shown only while the tab is highlighted (the pointer over
// it, or its focus), keeping its place otherwise.
kui::AnyElement page_menu_button(std::uint64_t sequence, bool highlighted, bool can_remove,
                                 kui::WeakEntity<Root> root) {
    auto button = orsolt::ui::Button(fmt::format("page-menu-{}", sequence))
                      .icon(IconName::path(IconName::figma_ellipsis))
                      .tooltip("Page actions")
                      .accessible_label("Page actions")
                      .variant({design::ButtonKind::transparent_icon, {}});
    // At the tab's right edge, so the tab's name stays centred and a press on it selects the page.
    auto corner = kui::div();
    if (!highlighted)
        corner.opacity(0.0F).group_hover(
            "page-tab", [](kui::StyleRefinement s) { return std::move(s.opacity(1.0F)); });
    corner.absolute()
        .right(kui::px(page_actions_inset_px))
        .top(kui::px(0))
        .h_full()
        .flex()
        .items_center()
        .child(std::move(button).dropdown_menu(
            kui::Corner::top_left,
            [root, sequence, can_remove](orsolt::ui::PopupMenu menu, kui::Window&, kui::App&) {
                return page_actions_menu(std::move(menu), root, sequence, can_remove);
            }));
    return kui::into_any(std::move(corner));
}

// Runs one of the root view's own operations, while the root view lives.
kui::ClickHandler root_operation(kui::WeakEntity<Root> root,
                                 void (Root::*operation)(kui::Window&, kui::Context<Root>&)) {
    return [root, operation](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        (void)app.update(root, [&](Root& view, kui::Context<Root>& cx) {
            (view.*operation)(window, cx);
        });  // a released root view takes no press
    };
}

kui::AnyElement add_page_button(kui::WeakEntity<Root> root) {
    auto button =
        orsolt::ui::Button(std::string(add_page_element_id))
            .icon(IconName::path(IconName::figma_plus))
            .accessible_label("Add Page")
            .tooltip(label_with_shortcut("Add Page", ShortcutId::PagesAdd, ShortcutPlatform::other))
            .variant({design::ButtonKind::transparent_icon, {}})
            .style(kui::StyleRefinement()
                       .w(kui::rems(design::design_geometry("icon_tile")))
                       .h(kui::rems(design::design_geometry("icon_tile"))));
    return kui::into_any(std::move(button).dropdown_menu(
        kui::Corner::top_left, [root](orsolt::ui::PopupMenu menu, kui::Window&, kui::App&) {
            return build_add_page_menu(std::move(menu), root);
        }));
}

// A name confirmed in a tab's name editor renames the page through the page list, so the rename
// can be undone like every other change of the list.
RenameCommit rename_through_list(kui::WeakEntity<Root> root, std::uint64_t sequence) {
    return [root, sequence](std::string name, kui::Window& window, kui::App& app) {
        (void)app.update(root, [&](Root& view, kui::Context<Root>& cx) {
            view.rename_page(sequence, std::move(name), window, cx);
        });  // a released root view renames nothing
    };
}

// A tab keeps its focus handle by its page's sequence number, so a reordered tab keeps its focus.
const kui::FocusHandle& page_tab_focus(const PageEntry& entry, kui::Window& window) {
    return window.element_state<kui::FocusHandle>(
        kui::ElementId(kui::SharedString("page-tab-focus"), entry.sequence),
        [] { return kui::FocusHandle(); });
}

// Whether the pointer is over the tab, kept by its page's sequence number like its focus.
const std::shared_ptr<bool>& page_tab_hover(std::uint64_t sequence, kui::Window& window) {
    return window.element_state<std::shared_ptr<bool>>(
        kui::ElementId(kui::SharedString("page-tab-hover"), sequence),
        [] { return std::make_shared<bool>(false); });
}

// The tab's width is fixed: the label takes what the menu button leaves and a longer name is cut
// at its edge, never drawn over the next tab or the add-page button.
kui::Div tab_label_area(kui::AnyElement label) {
    auto area = kui::div();
    area.flex().flex_row().items_center().justify_center().flex_grow().flex_shrink(1);
    area.min_w(kui::px(0)).overflow_hidden().child(std::move(label));
    return area;
}

kui::AnyElement page_tab(const PageEntry& entry, const std::string& name, kui::AnyElement label,
                         bool active, bool highlighted, bool can_remove, kui::WeakEntity<Root> root,
                         kui::Window& window) {
    // The kit's page tab: the navigation border outlines the active one on three sides and runs
    // along the bottom of the others.
    auto tab = orsolt::ui::page_tab(active);
    // The bar's height: the menu wrapper around the tab leaves it no height to fill.
    tab.h(kui::rems(design::design_geometry("titlebar")))
        .id(kui::SharedString(fmt::format("page-tab-{}", entry.sequence)))
        .track_focus(page_tab_focus(entry, window))
        .role(kui::AccessRole::tab)
        .aria_label(kui::SharedString(name))
        .items_center()
        .justify_center()
        .on_click([root, sequence = entry.sequence](const kui::ClickEvent&, kui::Window& window,
                                                    kui::App& app) {
            (void)app.update(root, [&](Root& view, kui::Context<Root>& cx) {
                view.select_page(sequence, window, cx);
            });  // a released root view takes no press
        })
        .on_hover([hovered = page_tab_hover(entry.sequence, window)](bool over, kui::Window& w,
                                                                     kui::App&) {
            if (*hovered == over)
                return;
            *hovered = over;
            w.refresh();  // the label and the menu button follow the highlight
        })
        .relative_position()
        .group("page-tab")
        .child(tab_label_area(std::move(label)))
        .child(page_menu_button(entry.sequence, highlighted, can_remove, root));
    if (!active)
        tab.hover(
            [](kui::StyleRefinement s) { return std::move(s.bg(design::design_color("hover"))); });
    return kui::into_any(orsolt::ui::context_menu(
        kui::into_any(std::move(tab)), [root, sequence = entry.sequence, can_remove](
                                           orsolt::ui::PopupMenu menu, kui::Window&, kui::App&) {
            return page_actions_menu(std::move(menu), root, sequence, can_remove);
        }));
}

// Undo and redo of the page list: a text field with the focus takes them first; with nothing left
// to undo here the action goes on to whoever else keeps a history.
template <class A>
auto history_handler(kui::Context<Root>& cx,
                     bool (Root::*step)(kui::Window&, kui::Context<Root>&)) {
    return [weak = cx.weak_entity(), step](const A&, kui::Window& window, kui::App& app) {
        const auto stepped = app.update(weak, [&](Root& view, kui::Context<Root>& root_cx) {
            return (view.*step)(window, root_cx);
        });
        if (!stepped || !*stepped)
            window.propagate();
    };
}

// An action handler that reaches the root view through a weak handle.
template <class A>
auto root_handler(kui::Context<Root>& cx,
                  void (Root::*handler)(kui::Window&, kui::Context<Root>&)) {
    return [weak = cx.weak_entity(), handler](const A&, kui::Window& window, kui::App& app) {
        (void)app.update(weak, [&](Root& view, kui::Context<Root>& root_cx) {
            (view.*handler)(window, root_cx);
        });  // a released root view answers nothing
    };
}

// A lap's video shown full screen is the window body's only content, below the title bar; a
// video in a window of its own leaves the body to the pages.
std::optional<kui::AnyElement> fullscreen_video(kui::Window& window, kui::App& app) {
    if (!docked_video_fullscreen(app))
        return std::nullopt;
    const auto* panel = app.try_global<VideoPanelEntity>();
    auto video = kui::div();
    video.id("video-fullscreen")
        .relative_position()
        .size_full()
        .bg(kui::black())
        .child(app.update(panel->entity, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
            return p.render(window, c);
        }));
    return kui::into_any(std::move(video));
}

// The video's playback controls keep away while the page's own "Add Row" button lies over the
// bottom of the video, which happens only with the page's columns shown and the video docked.
bool video_overlay_suppressed(const Root& root, const VideoPanel& video, const kui::App& app) {
    if (video.popout_window() || docked_video_fullscreen(app) || !root.has_active_page())
        return false;
    const auto page = root.pages()[root.active_page()].view.downcast<TelemetryPage>();
    return page && page->read(app).column_foot_over_videos();
}

// The page gate learns which page is shown, so that the traces of the others skip their
// refreshes; a page shown anew catches up after this update.
void report_shown_page(const Root& root, kui::App& app) {
    std::optional<kui::EntityId> shown;
    if (root.has_active_page() && !root.pages()[root.active_page()].view.empty())
        shown = root.pages()[root.active_page()].view.entity_id();
    const PageGateActivation activation = page_gate_set_active(shown);
    if (!activation.switched_on)
        return;
    app.defer([page = *activation.switched_on](kui::App& a) { refresh_shown_page(a, page); });
}

// The panel takes a changed flag after this update: it is not updated from inside the draw.
void follow_video_overlay(const Root& root, kui::App& app) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    if (!panel)
        return;
    const bool suppressed = video_overlay_suppressed(root, panel->entity.read(app), app);
    if (panel->entity.read(app).overlay_suppressed() == suppressed)
        return;
    app.defer([weak = panel->entity.downgrade(), suppressed](kui::App& a) {
        (void)a.update(weak, [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
            p.set_overlay_suppressed(suppressed, cx);
        });
    });
}

// The hover layer serves the active page, and no page while the body shows the fullscreen video.
void serve_hover_layer(const Root& root, kui::App& app) {
    std::optional<kui::WeakEntity<TelemetryPage>> served;
    if (root.has_active_page() && !docked_video_fullscreen(app))
        if (const auto page = root.pages()[root.active_page()].view.downcast<TelemetryPage>())
            served = page->downgrade();
    app.update(root.hover_layer(),
               [&](HoverLayer& layer, kui::Context<HoverLayer>&) { layer.page = served; });
}

}  // namespace

orsolt::ui::PopupMenu build_add_page_menu(orsolt::ui::PopupMenu menu, kui::WeakEntity<Root> root) {
    menu = with_item(std::move(menu), "Empty Page", IconName::path(IconName::figma_plus), false,
                     root_operation(root, &Root::add_empty_page));
    menu = with_item(std::move(menu), "Import Page", "icons/figma-download.svg", false,
                     root_operation(root, &Root::open_page_file_dialog));
    return std::move(menu).separator().submenu(
        "Preconfigured pages", [root](orsolt::ui::PopupMenu sub, kui::Window&, kui::App&) {
            return std::move(sub).item("Basic Telemetry", false, false,
                                       root_operation(root, &Root::add_basic_telemetry_page));
        });
}

kui::AnyElement Root::tab_label(const PageEntry& entry, TabLook look, kui::Window& window,
                                kui::Context<Root>& cx) const {
    if (!pages_link_.tab_label || entry.view.empty())
        return kui::into_any(kui::text(kui::SharedString(page_name(entry, cx.app()))));
    return pages_link_.tab_label(
        entry.view, look, rename_through_list(cx.weak_entity(), entry.sequence), window, cx.app());
}

namespace {

// The files panel's "Hide data files": the active page's files column is collapsed, as a change
// of the page that the workspace saves; a column collapsed already is left as it is.
void collapse_files_of_active_page(const Root& root, kui::App& app) {
    if (!root.has_active_page())
        return;
    const auto page = root.pages()[root.active_page()].view.downcast<TelemetryPage>();
    if (!page)
        return;
    app.update(*page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        const application::records::workspace::PageSettingsPatch collapse{.files_collapsed = true};
        // A flag is always a valid setting: the patch cannot be refused.
        (void)p.apply_settings_patch(collapse, true, cx);
    });
}

}  // namespace

kui::AnyElement Root::render_title_bar(kui::Window& window, kui::Context<Root>& cx) const {
    auto tabs = orsolt::ui::page_tab_strip(pages_.size());
    // As tall as the bar, so the tabs' border meets the line along the bar's bottom.
    tabs.id("page-tabs").h(kui::rems(design::design_geometry("titlebar")));
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        const PageEntry& entry = pages_[index];
        // Highlighted while the pointer is over the tab or the tab holds the focus.
        const TabLook look{.active = index == active_page_,
                           .highlighted = *page_tab_hover(entry.sequence, window) ||
                                          page_tab_focus(entry, window).contains_focused(window)};
        tabs.child(page_tab(entry, page_name(entry, cx.app()), tab_label(entry, look, window, cx),
                            look.active, look.highlighted, pages_.size() >= 2, cx.weak_entity(),
                            window));
    }
    auto add_page = kui::div();
    add_page.px(kui::px(8))
        .flex()
        .items_center()
        .relative_position()
        .h(kui::rems(design::design_geometry("titlebar")))
        .child(add_page_button(cx.weak_entity()))
        // The navigation line along the box's foot runs on under the room the brand row leaves
        // after the button.
        .child(kui::div()
                   .absolute()
                   .left(kui::px(0))
                   .bottom(kui::px(0))
                   .right(kui::rems(-brand_row_padding_right_px / design::design_px_per_rem))
                   .child(orsolt::ui::navigation_rule()));
    // Of a fixed width, so a new readout repaints only its own box.
    auto fps = kui::div();
    // The readout is painted in the style it inherits from here.
    design::apply_type_spec(std::move(fps), design::TypeRole::L2);
    fps.font_family("Noto Sans Mono")
        .font_weight(400)
        .relative_position()
        .h_full()
        .w(kui::rems(readout_width_rems))
        .child(kui::canvas([text = readout_text(frames_per_second_), shown = shown_readout_](
                               kui::Bounds bounds, kui::Window& window, kui::App& app) {
                   window.paint_alone(
                       readout_box_key, bounds,
                       [&text](kui::Bounds box, kui::Window& w, kui::App& a) {
                           paint_readout(text, box, w, a);
                       },
                       app);
                   *shown = text;
               })
                   .absolute()
                   .inset(kui::px(0)));
    // The border's bottom line runs on from the tabs to the bar's end.
    // As tall as the tabs, whose box reaches into the bar's bottom border, so both lines lie on
    // one row of pixels.
    auto gap = orsolt::ui::navigation_fill();
    gap.h(kui::rems(design::design_geometry("titlebar")));
    std::vector<kui::AnyElement> content;
    content.push_back(kui::into_any(std::move(tabs)));
    content.push_back(kui::into_any(std::move(add_page)));
    content.push_back(kui::into_any(std::move(gap)));
    content.push_back(kui::into_any(std::move(fps)));
    // The row is the whole title area, so the readout ends it just before the window controls.
    return kui::into_any(orsolt::ui::TitleBar().title_area_child(brand_row(std::move(content))));
}

kui::AnyElement Root::render(kui::Window& window, kui::Context<Root>& cx) {
    (void)publish_page_directory(*this, cx.app());
    report_shown_page(*this, cx.app());
    record_frame(cx.app().clock().now());
    if (!window.focused()) {
        telemetry::module_logger("kelvanor_desk::root")->info("Focusing window");
        window.focus(focus_);
    }
    // The escape key that leaves fullscreen video is bound in the root's key context: as
    // fullscreen video starts the root takes the focus, once, not every frame.
    const auto* selection = cx.app().try_global<SelectedLapsEntity>();
    const bool fullscreen = selection && selection->entity.read(cx.app()).fullscreen.has_value();
    if (fullscreen && !fullscreen_focus_)
        window.focus(focus_);
    fullscreen_focus_ = fullscreen;
    auto body = kui::div();
    body.id("window-body").flex().flex_col().flex_grow().min_h(kui::px(0));
    if (auto video = fullscreen_video(window, cx.app())) {
        body.child(std::move(*video));
    } else {
        body.px(kui::px(body_padding_px))
            .pb(kui::px(body_padding_px))
            .pt(kui::rems(design::design_geometry("content_top_gap")))
            .child(render_body(window, cx));
    }
    follow_video_overlay(*this, cx.app());
    serve_hover_layer(*this, cx.app());
    auto drop_target = kui::div();
    drop_target.id("root-drop-target")
        .absolute()
        .inset(kui::px(0))
        .on_drop<kui::ExternalPaths>([weak = cx.weak_entity()](const kui::ExternalPaths& dropped,
                                                               kui::Window& w, kui::App& app) {
            (void)app.update(weak, [&](Root& view, kui::Context<Root>& root_cx) {
                view.on_paths_dropped(dropped.paths, w, root_cx);
            });  // a released root view takes no drop
        })
        .child(drop_highlight(drop_highlights().track_or_workspace, cx.app()));
    auto column = kui::div();
    column.id(kui::SharedString(std::string(root_element_id)))
        .on_mouse_move([weak = cx.weak_entity()](const kui::MouseMoveEvent& event, kui::Window& w,
                                                 kui::App& app) {
            const kui::ActiveDrag* drag = w.active_drag();
            if (drag == nullptr || drag->payload_type != typeid(kui::ExternalPaths))
                return;
            const auto& dragged = *static_cast<const kui::ExternalPaths*>(drag->payload.get());
            (void)app.update(weak, [&](Root& view, kui::Context<Root>& root_cx) {
                view.on_drag_move(dragged.paths, event.position, w, root_cx);
            });  // a released root view remembers nothing
        })
        .key_context(kui::SharedString(std::string(root_key_context)))
        .on_action<LoadTelemetry>(root_handler<LoadTelemetry>(cx, &Root::open_data_file_dialog))
        .on_action<desk::actions::ExitFullscreen>(
            [weak = cx.weak_entity()](const desk::actions::ExitFullscreen&, kui::Window& window,
                                      kui::App& app) {
                const auto restored = app.update(weak, [&](Root& view, kui::Context<Root>&) {
                    return restore_expanded_view(view, app);
                });
                if ((!restored || !*restored) && !leave_video_fullscreen(app))
                    window.propagate();  // escape means something else here
            })
        .on_action<desk::actions::PlayPause>([](const desk::actions::PlayPause&, kui::Window&,
                                                kui::App& app) {
            if (const auto* panel = app.try_global<VideoPanelEntity>())
                app.update(panel->entity,
                           [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(app); });
        })
        .on_action<desk::actions::MuteUnmute>([](const desk::actions::MuteUnmute&, kui::Window&,
                                                 kui::App& app) {
            if (const auto* panel = app.try_global<VideoPanelEntity>())
                app.update(panel->entity,
                           [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.toggle_mute(app); });
        })
        .on_action<desk::actions::SkipBack>(
            [](const desk::actions::SkipBack&, kui::Window&, kui::App& app) {
                if (const auto* panel = app.try_global<VideoPanelEntity>())
                    app.update(panel->entity, [](VideoPanel& p, kui::Context<VideoPanel>& c) {
                        p.step_frame(false, c);
                    });
            })
        .on_action<desk::actions::SkipForward>(
            [](const desk::actions::SkipForward&, kui::Window&, kui::App& app) {
                if (const auto* panel = app.try_global<VideoPanelEntity>())
                    app.update(panel->entity, [](VideoPanel& p, kui::Context<VideoPanel>& c) {
                        p.step_frame(true, c);
                    });
            })
        .on_action<ToggleExpandedView>([weak = cx.weak_entity()](const ToggleExpandedView&,
                                                                 kui::Window& window,
                                                                 kui::App& app) {
            (void)app.update(weak, [&](Root& view, kui::Context<Root>&) {
                toggle_expanded_view(view, window, app);
            });  // a released root view answers nothing
        })
        .on_action<LoadTrack>(root_handler<LoadTrack>(cx, &Root::open_track_file_dialog))
        .on_action<ToggleOrsoltCloud>([](const ToggleOrsoltCloud&, kui::Window& window,
                                         kui::App& app) { toggle_cloud_browser(window, app); })
        .on_action<ManageMathChannels>([](const ManageMathChannels&, kui::Window&, kui::App& app) {
            (void)show_scripts_window(app);  // a window that cannot open is logged
        })
        .on_action<AddTelemetryPage>(root_handler<AddTelemetryPage>(cx, &Root::add_empty_page))
        .on_action<CollapseFilesPanel>(
            [weak = cx.weak_entity()](const CollapseFilesPanel&, kui::Window&, kui::App& app) {
                if (const auto root = weak.upgrade())
                    collapse_files_of_active_page(root->read(app), app);
            })
        .on_action<RemoveTelemetryPage>(
            root_handler<RemoveTelemetryPage>(cx, &Root::remove_active_page))
        .on_action<orsolt::ui::input::Undo>(
            history_handler<orsolt::ui::input::Undo>(cx, &Root::undo))
        .on_action<orsolt::ui::input::Redo>(
            history_handler<orsolt::ui::input::Redo>(cx, &Root::redo))
        .relative_position()
        .flex()
        .flex_col()
        .size_full()
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"))
        .child(kui::div().absolute().w(kui::px(0)).h(kui::px(0)).track_focus(focus_))
        .child(pointer_held_tracker())
        .child(render_title_bar(window, cx))
        .child(std::move(body))
        .child(hover_layer())
        .child(std::move(drop_target))
        .child(view_bounds_probe(cx.entity_id()));
    // The sheets, dialogs and notifications lie beside the root element, not inside it: inside,
    // the root's window-wide bindings would hold around a dialog's focused control, and space on
    // a dialog's button would start the video behind it instead of pressing the button.
    auto window_view = kui::div();
    window_view.relative_position().size_full().child(
        orsolt::ui::WindowBorder().child(std::move(column)));
    orsolt::ui::Root::append_layers(window_view, window, cx.app());
    return kui::into_any(std::move(window_view));
}

void Root::on_paths_dropped(const std::vector<std::string>& paths, kui::Window& window,
                            kui::Context<Root>& cx) {
    std::vector<std::filesystem::path> dropped(paths.begin(), paths.end());
    open_paths(dropped, window, cx);
    cx.notify();
}

}  // namespace kelvanor::desk::root
