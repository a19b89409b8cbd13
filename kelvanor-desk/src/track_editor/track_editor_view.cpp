// The track editor's body: the map pane (its header, the rotation bar, the imagery toggle and the
// map with the outline, sector handles, the hover dot and the floating sector label) beside a side
// panel with the sector rows and the name. Left-click the map to add a sector, drag a handle to
// move one; the right button pans, the wheel zooms and the middle button refits.

#include "kelvanor-desk/track_editor/track_editor.hpp"

#include "kelvanor-desk/track_editor/compass_badge.hpp"
#include "kelvanor-desk/track_editor/floating_sector_label.hpp"
#include "kelvanor-desk/track_editor/outline_thinning.hpp"
#include "kelvanor-desk/track_editor/preview_sections.hpp"
#include "kelvanor-desk/track_editor/satellite_controls.hpp"
#include "kelvanor-desk/track_editor/satellite_map_imagery.hpp"
#include "kelvanor-desk/track_editor/sector_list_view.hpp"
#include "kelvanor-desk/track_editor/sector_rows.hpp"
#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/slider/slider.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cmath>

#include <fmt/format.h>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

namespace {

inline constexpr const char* map_hint =
    "Left-click the map to add a sector, drag handles to adjust start points.";
constexpr float side_panel_px = 340.0F;
constexpr float handle_radius_px = 5.0F;
constexpr float highlighted_radius_px = 7.0F;
constexpr float hover_dot_radius_px = 5.0F;
// The most points stroked together as one run of the outline.
constexpr std::size_t points_per_outline_run = 64;

using Weak = kui::WeakEntity<TrackEditor>;

// What a sector handle's drag carries: the sector, by its name input, whose handle it is.
struct SectorHandleDrag {
    std::uint64_t identity = 0;
};

// The handle itself moves along the outline: nothing else follows the pointer.
struct NoDragImage {
    kui::AnyElement render(kui::Window&, kui::Context<NoDragImage>&) {
        return kui::into_any(kui::div());
    }
};

float px_of(float value, const kui::Window& window) {
    return value / 14.0F * window.rem_size();
}

template <class F>
void edit(const Weak& weak, kui::App& app, F&& change) {
    (void)app.update(weak, [&](TrackEditor& editor, kui::Context<TrackEditor>& cx) {
        if (change(editor))
            cx.notify();
    });
}

std::optional<std::size_t> focused_sector(const TrackEditor& editor, const kui::Window& window,
                                          const kui::App& app) {
    const auto& rows = editor.sectors();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (app.read(rows[i].name_input).focus_handle.is_focused(window))
            return i;
    return std::nullopt;
}

struct SegmentStyle {
    kui::Hsla colour;
    float width = 0.0F;
    friend bool operator==(const SegmentStyle&, const SegmentStyle&) = default;
};

// A segment's colour from the pedal state at its end point. Pedal colours fade with how hard the
// pedal is pressed.
kui::Hsla pedal_colour(PedalState state) {
    switch (state.kind) {
        case PedalKind::unknown:
            return design::design_color("muted");
        case PedalKind::neither:
            return design::design_color("foreground");
        case PedalKind::throttle:
        case PedalKind::brake: {
            const float alpha = pedal_alpha(state.intensity);
            return design::design_color(state.kind == PedalKind::throttle ? "success" : "danger")
                .opacity(alpha);
        }
    }
    return design::design_color("muted");
}

// The outline segment by segment: each in the colour of the pedal state at its end, the focused
// sector's wider in the highlight colour, all over a wider underlay; segments wholly outside the
// map are left out. Neighbouring segments of one style are stroked together, a few dozen points
// at a time so that a later stretch is painted over an earlier one; points falling into the
// device pixel of the point before them are passed over.
std::vector<OutlinePaintCache::Run> outline_runs(const TrackEditor& editor,
                                                 std::optional<std::size_t> focused,
                                                 const kui::Window& window) {
    std::vector<OutlinePaintCache::Run> runs;
    const auto& projected = editor.outline().projected;
    if (projected.size() < 2)
        return runs;
    const kui::Bounds area = editor.canvas_bounds();
    const auto inside = [&](kui::Point p) {
        return p.x >= area.left() && p.x < area.right() && p.y >= area.top() && p.y < area.bottom();
    };
    const SegmentStyle highlighted_style{design::design_color("accent"), px_of(4.0F, window)};
    const float width = px_of(2.5F, window);
    std::vector<std::optional<kui::Point>> run;
    SegmentStyle run_style;
    const auto flush = [&] {
        if (run.size() >= 2)
            runs.push_back({std::move(run), run_style.colour, run_style.width});
        run.clear();
    };
    std::vector<kui::Point> screen;
    screen.reserve(projected.size());
    for (const auto& point : projected)
        screen.push_back(editor.world_to_screen({point.east, point.north}));
    const std::vector<std::size_t> kept = one_point_per_device_pixel(screen, window.scale_factor());
    kui::Point before = screen[kept.front()];
    for (std::size_t k = 1; k < kept.size(); ++k) {
        const std::size_t i = kept[k];
        const kui::Point p = screen[i];
        if (inside(before) || inside(p)) {
            const auto sector = segment_sector(editor.sectors(), i);
            const bool highlighted = focused ? sector == focused : editor.sectors().empty();
            const SegmentStyle style =
                highlighted ? highlighted_style
                            : SegmentStyle{pedal_colour(editor.pedal_state(i)), width};
            if (run.empty() || !(style == run_style) || run.size() >= points_per_outline_run) {
                flush();
                run_style = style;
                run.emplace_back(before);
            }
            run.emplace_back(p);
        } else {
            flush();
        }
        before = p;
    }
    flush();
    return runs;
}

// Picks the row of the sector whose name input is `identity`; false when it is gone.
bool pick_dragged_row(TrackEditor& editor, std::uint64_t identity) {
    const auto& rows = editor.sectors();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].name_input.id() == identity) {
            editor.pick_row(row);
            return true;
        }
    }
    return false;
}

std::vector<std::uint64_t> row_points(const TrackEditor& editor) {
    std::vector<std::uint64_t> points;
    for (const auto& row : editor.sectors())
        points.push_back(row.start_sample);
    return points;
}

void paint_outline(const TrackEditor& editor, std::optional<std::size_t> focused,
                   kui::Window& window) {
    OutlinePaintCache& cache = editor.paint_cache();
    const MapPaintKey key = map_paint_key(editor.viewport(), editor.canvas_bounds(), window);
    auto rows = row_points(editor);
    if (cache.key != key || cache.focused != focused || cache.rows != rows) {
        cache.runs = outline_runs(editor, focused, window);
        cache.key = key;
        cache.focused = focused;
        cache.rows = std::move(rows);
        ++cache.builds;
    }
    // Run by run in order, each over its own wider underlay: where the outline passes over
    // itself, the later stretch lies on top.
    const kui::Hsla underlay = design::visualization_tokens().panel;
    const float underlay_extra = px_of(3.0F, window);
    const kui::Bounds clip = editor.canvas_bounds();
    for (const auto& r : cache.runs) {
        widgets::stroke_runs(window, r.points, underlay, r.width + underlay_extra, clip);
        widgets::stroke_runs(window, r.points, r.colour, r.width, clip);
    }
}

// The tiles the layer holds for this view, beneath the outline, turned with the map; arriving
// tiles repaint the map.
void paint_imagery(const kui::Entity<TrackEditor>& editor, kui::Window& window, kui::App& app) {
    const TrackEditor& e = app.read(editor);
    if (!e.satellite() || !e.satellite_visible() || !e.outline().origin)
        return;
    const Weak weak = editor.downgrade();
    paint_map_imagery(
        *e.satellite(), *e.outline().origin, e.viewport().cell_transform(e.canvas_bounds()),
        e.canvas_bounds(),
        [weak, &app] {
            (void)app.update(weak,
                             [](TrackEditor&, kui::Context<TrackEditor>& cx) { cx.notify(); });
        },
        window, app);
}

kui::Canvas outline_canvas(const Weak& weak, std::optional<std::size_t> focused) {
    return kui::canvas(
        [weak](kui::Bounds bounds, kui::Window&, kui::App& app) {
            // The fit and every pointer mapping use the area as laid out for this frame.
            (void)app.update(weak, [&](TrackEditor& editor, kui::Context<TrackEditor>& cx) {
                // This frame's handles were placed from the area of the last one: a new area
                // (a resized window) draws them again once this frame's effects have run.
                if (editor.record_map_bounds(bounds))
                    cx.defer(
                        [](TrackEditor&, kui::Context<TrackEditor>& later) { later.notify(); });
                editor.viewport().bounds = bounds;
                if (editor.viewport().fit(bounds))
                    cx.notify();
            });
        },
        [weak, focused](kui::Bounds, kui::Window& window, kui::App& app) {
            const auto editor = weak.upgrade();
            if (!editor)
                return;
            paint_imagery(*editor, window, app);
            paint_outline(app.read(*editor), focused, window);
            // A release anywhere ends a handle drag, and a held right button pans from anywhere.
            window.on_mouse_up([weak](const kui::MouseUpEvent& event, kui::DispatchPhase,
                                      kui::Window&, kui::App& a) {
                edit(weak, a, [&](TrackEditor& e) {
                    if (event.button == kui::MouseButton::right)
                        e.viewport().on_right_release();
                    else if (event.button == kui::MouseButton::left)
                        e.release_row();
                    return event.button == kui::MouseButton::left;
                });
            });
            window.on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::DispatchPhase,
                                        kui::Window& w, kui::App& a) {
                const kui::ActiveDrag* drag = w.active_drag();
                const auto* handle = drag ? drag->payload_as<SectorHandleDrag>() : nullptr;
                edit(weak, a, [&](TrackEditor& e) {
                    if (event.pressed_button == kui::MouseButton::right)
                        return e.viewport().on_right_drag(event.position);
                    if (!handle)
                        return false;
                    // The row is picked once the press on its handle has become a drag.
                    const bool picked = !e.dragged_row() && pick_dragged_row(e, handle->identity);
                    return e.drag_sector_to_pointer(event.position) || picked;
                });
            });
        });
}

kui::Div sector_handle(const TrackEditor& editor, std::size_t row, bool highlighted,
                       const Weak& weak, kui::Window& window) {
    const auto& entry = editor.sectors()[row];
    const auto& projected = editor.outline().projected;
    const auto& at = projected[std::min<std::size_t>(entry.start_sample, projected.size() - 1)];
    const kui::Point centre = editor.world_to_screen({at.east, at.north});
    const kui::Bounds area = editor.canvas_bounds();
    const float r = px_of(highlighted ? highlighted_radius_px : handle_radius_px, window);
    const auto identity = entry.name_input.id();
    auto handle = kui::div();
    handle.id(kui::ElementId(kui::SharedString("sector-handle"), entry.start_sample))
        .absolute()
        .left(kui::px(centre.x - area.left() - r))
        .top(kui::px(centre.y - area.top() - r))
        .w(kui::px(2 * r))
        .h(kui::px(2 * r))
        .rounded(kui::px(r))
        .bg(design::design_color(row == 0 ? "primary" : "muted"));
    if (highlighted)
        handle.border(kui::px(px_of(2.0F, window))).border_color(design::design_color("accent"));
    else if (row == 0)
        handle.border(kui::px(px_of(1.5F, window))).border_color(design::design_color("muted"));
    handle
        .on_hover([weak, identity](bool hovered, kui::Window&, kui::App& a) {
            edit(weak, a, [&](TrackEditor& e) { return e.hover_row(identity, hovered); });
        })
        // A press on a handle never adds a sector; moved while held, it drags the handle.
        .on_mouse_down(kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w,
                                                  kui::App&) { w.stop_propagation(); });
    return std::move(handle).on_drag(
        SectorHandleDrag{identity},
        [](const SectorHandleDrag&, kui::Point, kui::Window&, kui::App& app) {
            return kui::to_any_view(app.new_entity_with(NoDragImage{}));
        });
}

kui::Div map_area(const TrackEditor& editor, std::optional<std::size_t> focused, const Weak& weak,
                  kui::Window& window, kui::App& app) {
    auto map = kui::div();
    map.id("viewport-container")
        .relative_position()
        .flex_1()
        .w_full()
        .min_h(kui::px(0))
        .overflow_hidden()
        .rounded(kui::px(px_of(8.0F, window)))
        .bg(design::visualization_tokens().panel)
        .child(outline_canvas(weak, focused).size_full());
    if (!editor.outline().projected.empty()) {
        for (std::size_t row = 0; row < editor.sectors().size(); ++row) {
            const bool highlighted = row == focused || row == editor.dragged_row();
            map.child(sector_handle(editor, row, highlighted, weak, window));
        }
        // A dragged handle is the mark of its own: the hover dot waits until it is let go.
        if (const auto hovered = editor.hovered_point();
            hovered && !editor.dragged_row() && *hovered < editor.outline().size()) {
            const auto& at = editor.outline().projected[*hovered];
            const kui::Point p = editor.world_to_screen({at.east, at.north});
            const float r = px_of(hover_dot_radius_px, window);
            map.child(kui::div()
                          .absolute()
                          .left(kui::px(p.x - editor.canvas_bounds().left() - r))
                          .top(kui::px(p.y - editor.canvas_bounds().top() - r))
                          .w(kui::px(2 * r))
                          .h(kui::px(2 * r))
                          .rounded(kui::px(r))
                          .bg(design::design_color("foreground")));
        }
        if (auto label = floating_sector_label(editor, window, app))
            map.child(std::move(*label));
        // A turned map shows where north is; the imagery's attribution (or why there is none)
        // keeps clear of it.
        auto compass = compass_badge(static_cast<float>(editor.rotation_degrees()));
        if (auto attribution = render_satellite_attribution(
                editor.satellite().get(), editor.satellite_visible(), compass.has_value(), window))
            map.child(std::move(*attribution));
        if (compass)
            map.child(std::move(*compass));
    }
    map.on_mouse_down(kui::MouseButton::left,
                      [weak](const kui::MouseDownEvent& event, kui::Window& w, kui::App& a) {
                          if (const auto editor = weak.upgrade())
                              TrackEditor::add_sector_at(*editor, event.position, w, a);
                      })
        .on_mouse_down(kui::MouseButton::right,
                       [weak](const kui::MouseDownEvent& event, kui::Window&, kui::App& a) {
                           edit(weak, a, [&](TrackEditor& e) {
                               e.viewport().start_right_drag(event.position);
                               return false;
                           });
                       })
        .on_mouse_down(kui::MouseButton::middle,
                       [weak](const kui::MouseDownEvent&, kui::Window&, kui::App& a) {
                           edit(weak, a, [](TrackEditor& e) {
                               e.viewport().request_fit();
                               return true;
                           });
                       })
        // Also while a handle is dragged: the dot, hidden meanwhile, comes back under the pointer.
        .on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window&, kui::App& a) {
            edit(weak, a, [&](TrackEditor& e) { return e.hover_at(event.position); });
        })
        .on_scroll_wheel([weak](const kui::ScrollWheelEvent& event, kui::Window& w, kui::App& a) {
            edit(weak, a, [&](TrackEditor& e) {
                return e.viewport().handle_scroll(event, w.line_height());
            });
        })
        .on_pinch([weak](const kui::PinchEvent& event, kui::Window&, kui::App& a) {
            edit(weak, a,
                 [&](TrackEditor& e) { return e.viewport().magnify(event.delta, event.position); });
        });
    return map;
}

// "Rotation", the slider over the free width, its value in whole degrees and "Auto".
kui::Div rotation_bar(const TrackEditor& editor, const Weak& weak, kui::Window& window,
                      kui::App& app) {
    auto bar = kui::div();
    bar.flex().flex_row().items_center().gap(kui::px(px_of(8.0F, window)));
    bar.child(kui::div().flex_none().child(kui::text("Rotation")));
    if (const auto& slider = editor.rotation_slider()) {
        editor.sync_rotation_slider(app);
        bar.child(
            kui::div().flex_1().min_w(kui::px(0)).child(kit::Slider(*slider).render(window, app)));
        auto value = kui::div();
        value.flex_none()
            .w(kui::px(px_of(32.0F, window)))
            .whitespace_nowrap()
            .child(kui::text(
                kui::SharedString(fmt::format("{}°", std::lround(app.read(*slider).value().end)))));
        bar.child(std::move(design::apply_type_spec(std::move(value), design::TypeRole::T1)));
    }
    bar.child(kit::Button("track-editor-auto-rotation")
                  .label("Auto")
                  .tooltip("Lay the long axis horizontally")
                  .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                      edit(weak, a, [](TrackEditor& e) { return e.auto_rotate(); });
                  })
                  .render(window, app));
    return bar;
}

}  // namespace

kui::AnyElement TrackEditor::render(kui::Window& window, kui::Context<TrackEditor>& cx) {
    kui::App& app = cx.app();
    const Weak weak = cx.weak_entity();
    const auto focused = focused_sector(*this, window, app);
    const float gap = px_of(8.0F, window);

    auto pane = kui::div();
    pane.flex().flex_col().flex_1().h_full().min_w(kui::px(0)).gap(kui::px(gap));
    pane.child(kui::div()
                   .w_full()
                   .p(kui::px(gap))
                   .rounded(kui::px(gap))
                   .bg(design::design_color("panel"))
                   .child(titled_section("Track preview", map_hint, window)));
    pane.child(rotation_bar(*this, weak, window, app));
    if (satellite_)
        pane.child(kui::div().flex().flex_row().child(render_satellite_toggle(
            "track-editor-satellite-map", satellite_visible_,
            [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                if (const auto e = weak.upgrade())
                    TrackEditor::toggle_satellite(*e, w, a);
            },
            window, app)));
    pane.child(map_area(*this, focused, weak, window, app));

    auto side = kui::div();
    side.flex()
        .flex_col()
        .flex_none()
        .w(kui::px(px_of(side_panel_px, window)))
        .h_full()
        .gap(kui::px(gap));
    side.child(titled_section("Track sectors",
                              "Edit names here, drag handles on the map to reposition.", window));
    side.child(kui::div()
                   .id("track-editor-sector-list")
                   .flex_1()
                   .min_h(kui::px(0))
                   .overflow_y_scroll()
                   .child(render_sector_rows(*this, focused, weak, window, app)));
    side.child(section_title("Track name"));
    if (name_input_)
        side.child(kit::Input(*name_input_).render(window, app));

    auto view = kui::div();
    // Enter anywhere else in the editor saves, as the dialog's Save does.
    view.on_action<kit::input::Enter>(
        [weak](const kit::input::Enter&, kui::Window& w, kui::App& a) {
            if (const auto editor = weak.upgrade())
                TrackEditor::save(*editor, false, w, a);
        });
    view.flex()
        .flex_row()
        .flex_1()
        .size_full()
        .gap(kui::px(gap))
        .child(std::move(pane))
        .child(kui::div()
                   .flex_none()
                   .w(kui::px(px_of(1.0F, window)))
                   .h_full()
                   .bg(design::design_color("border")))
        .child(std::move(side));
    return kui::into_any(std::move(view));
}

}  // namespace kelvanor::desk
