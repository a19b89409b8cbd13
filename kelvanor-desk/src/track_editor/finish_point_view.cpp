// The finish point dialog's body: the outing's trace beside a side panel with the coordinates.
// A press on the map puts the finish point there, its handle drags it; the right button pans,
// the wheel zooms and the middle button refits.

#include "kelvanor-desk/track_editor/finish_point_modal.hpp"

#include "kelvanor-desk/track_editor/clipped_runs.hpp"
#include "kelvanor-desk/track_editor/preview_sections.hpp"
#include "kelvanor-desk/track_editor/satellite_controls.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_painting.hpp"
#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cmath>
#include <numbers>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

namespace {

constexpr const char* preview_title = "Track Preview";
constexpr const char* preview_hint =
    "Click to set the finish point, or drag the handle for fine adjustment.";
// This and the handle radius are sizes at a root text size of 14 and pass through px_of before
// use.
constexpr float side_panel_px = 260.0F;
constexpr float handle_radius_px = 5.0F;
constexpr int disc_points = 48;

using Weak = kui::WeakEntity<FinishPointModal>;

// Scales a size with the window's text size: 8 stays 8 at a root size of 14 and becomes 12 at 21.
float px_of(float value, const kui::Window& window) {
    return value / 14.0F * window.rem_size();
}

// The change returns whether the dialog must be redrawn, so handlers that only record state return
// false and cost no frame.
template <class F>
void edit(const Weak& weak, kui::App& app, F&& change) {
    (void)app.update(weak, [&](FinishPointModal& modal, kui::Context<FinishPointModal>& cx) {
        if (change(modal))
            cx.notify();
    });
}

// The trace on screen in runs broken at gaps, points closer than a device pixel to the last kept
// one dropped; a run of one point is no line.
std::vector<std::optional<kui::Point>> trace_runs(const FinishPointModal& modal,
                                                  float scale_factor) {
    // The floor keeps the division below defined when the scale factor is zero.
    const float s = std::max(scale_factor, 1.1920929e-7F);
    // Squared, to be compared without a root. At a scale factor of 2 it is 0.25, which is a
    // distance of half a logical pixel.
    const float least = 1.0F / (s * s);
    std::vector<std::optional<kui::Point>> runs;
    std::size_t run_length = 0;
    // Closes the open run: a lone point is taken back, a longer run gets an empty entry as
    // separator. With no open run it adds nothing, so several gaps in a row leave one separator.
    const auto end_run = [&] {
        if (run_length == 1)
            runs.pop_back();
        else if (run_length > 1)
            runs.emplace_back(std::nullopt);
        run_length = 0;
    };
    for (const auto& local : modal.local_positions()) {
        if (!local) {
            end_run();
            continue;
        }
        const kui::Point p = modal.world_to_screen(*local);
        // A position that cannot be drawn breaks the line in the same way as a missing one.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            end_run();
            continue;
        }
        if (run_length > 0) {
            // While run_length is above zero the last entry is a point, never a separator, so it
            // can be dereferenced.
            const kui::Point last = *runs.back();
            const float dx = p.x - last.x, dy = p.y - last.y;
            // Measured from the last kept point and not from the previous sample, so slow movement
            // still adds up. At scale 1, points at 0, 0.4, 0.8 and 1.2 keep the first and the
            // last.
            if (dx * dx + dy * dy < least)
                continue;
        }
        runs.emplace_back(p);
        ++run_length;
    }
    // The last run has no gap after it and must be closed here, or a lone final point would
    // remain.
    end_run();
    return runs;
}

// Draws a circle as a closed polygon. The condition is written so that a NaN radius is turned away
// along with zero and negative ones.
void paint_disc(kui::Window& window, kui::Point centre, float radius, kui::Hsla fill, kui::Hsla rim,
                float rim_width) {
    if (!(radius > 0.0F) || !std::isfinite(radius))
        return;
    kui::Path disc;
    for (int i = 0; i < disc_points; ++i) {
        const double angle = i * 2.0 * std::numbers::pi / disc_points;
        const kui::Point p{centre.x + radius * static_cast<float>(std::cos(angle)),
                           centre.y + radius * static_cast<float>(std::sin(angle))};
        if (i == 0)
            disc.move_to(p);
        else
            disc.line_to(p);
    }
    // Joins the last corner to the first, so that the rim has no opening there.
    disc.close();
    // The fill goes first because the rim straddles the edge, and its inner half would otherwise
    // be covered.
    window.paint_path(disc, fill);
    window.paint_stroke(disc, rim,
                        kui::StrokeStyle{.width = rim_width,
                                         .cap = kui::LineCap::butt,
                                         .join = kui::LineJoin::round,
                                         .dashes = {},
                                         .dash_offset = 0,
                                         .antialias = true});
}

// Draws nothing unless the layer exists, is switched on and has an origin to place its tiles by.
void paint_imagery(const kui::Entity<FinishPointModal>& modal, kui::Window& window, kui::App& app) {
    const FinishPointModal& m = app.read(modal);
    if (!m.satellite() || !m.satellite_visible() || !m.origin())
        return;
    // The origin and both mappings are those of the trace, so the tiles line up with it. to_local
    // refers to the dialog itself and is valid only while that is.
    SatelliteLayer::View view{.origin = *m.origin(),
                              .bounds = m.canvas_bounds(),
                              .scale_factor = window.scale_factor(),
                              .to_screen = m.viewport().world_to_screen(m.canvas_bounds()),
                              .to_local = [&m](kui::Point p) { return m.pointer_to_world(p); }};
    const Weak weak = modal.downgrade();
    // The callback redraws the dialog. It holds a weak handle, so calling it after the dialog has
    // closed does nothing.
    auto items = m.satellite()->prepare(
        view, app, [weak, &app] { edit(weak, app, [](FinishPointModal&) { return true; }); });
    paint_satellite_tiles(window, items);
}

// Paints from bottom to top: the trace's wide underlay, the trace, the detection circle and the
// hover dot.
void paint_preview(const FinishPointModal& modal, kui::Window& window) {
    const kui::Hsla underlay = design::visualization_tokens().panel;
    const kui::Hsla line = design::design_color("foreground");
    PreviewPaintCache& cache = modal.paint_cache();
    const MapPaintKey key = map_paint_key(modal.viewport(), modal.canvas_bounds(), window);
    // The runs depend on the view and not on the finish point or the pointer, so hovering or
    // dragging the handle reuses them. Anything new that alters the trace on screen must also
    // alter the key.
    if (cache.key != key) {
        cache.runs = clip_runs(trace_runs(modal, window.scale_factor()), modal.canvas_bounds());
        cache.key = key;
        ++cache.builds;
    }
    const auto& runs = cache.runs;
    // The same runs are stroked twice. The 5.5 wide stroke shows 1.5 on each side of the 2.5 wide
    // one, at a root text size of 14.
    widgets::stroke_runs(window, runs, underlay, px_of(5.5F, window), modal.canvas_bounds());
    widgets::stroke_runs(window, runs, line, px_of(2.5F, window), modal.canvas_bounds());
    if (const auto p = modal.finish_on_screen()) {
        const auto local = local_of_point(*modal.origin(), *modal.finish());
        // The circle's size is found by projecting a second point finish_radius_m to the east and
        // measuring the distance on screen, so it follows the zoom.
        const kui::Point q = modal.world_to_screen({local.east + finish_radius_m, local.north});
        const float radius = std::hypot(q.x - p->x, q.y - p->y);
        const kui::Hsla primary = design::design_color("primary");
        paint_disc(window, *p, radius, primary.opacity(0.42F), primary.opacity(0.95F),
                   px_of(1.0F, window));
    }
    if (const auto hover = modal.hover())
        paint_disc(window, *hover, px_of(5.0F, window), line.opacity(0.72F), underlay.opacity(0.9F),
                   1.0F);
}

// The first callback receives the area and updates the viewport, the second paints with it. Both
// hold weak handles, as the dialog may close in between.
kui::Canvas preview_canvas(const Weak& weak) {
    return kui::canvas(
        [weak](kui::Bounds bounds, kui::Window&, kui::App& app) {
            (void)app.update(
                weak, [&](FinishPointModal& modal, kui::Context<FinishPointModal>& cx) {
                    // This frame's handle was placed from the area of the last one: a new area (a
                    // new text size) draws it again once this frame's effects have run.
                    if (modal.record_canvas_bounds(bounds))
                        cx.defer([](FinishPointModal&, kui::Context<FinishPointModal>& later) {
                            later.notify();
                        });
                    // The viewport gets its area before fit is called. A fit that changes the view
                    // asks for another frame, since the handle was already placed with the old
                    // view.
                    modal.viewport().bounds = bounds;
                    if (modal.viewport().fit(bounds))
                        cx.notify();
                });
        },
        [weak](kui::Bounds, kui::Window& window, kui::App& app) {
            const auto modal = weak.upgrade();
            if (!modal)
                return;
            // The imagery goes first so that the trace and the finish circle lie over it.
            paint_imagery(*modal, window, app);
            paint_preview(app.read(*modal), window);
            // A release anywhere ends a handle drag, and a held right button pans from anywhere.
            window.on_mouse_up([weak](const kui::MouseUpEvent& event, kui::DispatchPhase,
                                      kui::Window&, kui::App& a) {
                if (event.button == kui::MouseButton::right) {
                    edit(weak, a, [](FinishPointModal& m) {
                        m.viewport().on_right_release();
                        return false;
                    });
                } else if (event.button == kui::MouseButton::left) {
                    // Checked here because end_handle_drag redraws on every call, which a left
                    // release without a drag does not need.
                    if (const auto strong = weak.upgrade(); strong && a.read(*strong).dragging())
                        FinishPointModal::end_handle_drag(*strong, a);
                }
            });
            window.on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::DispatchPhase,
                                        kui::Window&, kui::App& a) {
                // Goes by the button held during the move, so a pan continues when the pointer
                // leaves the map. The viewport decides whether the view changed.
                if (event.pressed_button == kui::MouseButton::right)
                    edit(weak, a, [&](FinishPointModal& m) {
                        return m.viewport().on_right_drag(event.position);
                    });
            });
        });
}

// The finish point must have a place on screen; map_container checks this before calling.
kui::Div finish_handle(const FinishPointModal& modal, const Weak& weak, kui::Window& window) {
    // Screen positions are turned into offsets within the map and moved back by the radius. With
    // the centre at 340, the area's left edge at 100 and a radius of 5, the handle starts at 235
    // and is 10 wide, so its middle is at 240.
    const kui::Point centre = *modal.finish_on_screen();
    const kui::Bounds area = modal.canvas_bounds();
    const float r = px_of(handle_radius_px, window);
    auto handle = kui::div();
    handle.id("finish-handle")
        .absolute()
        .left(kui::px(centre.x - area.left() - r))
        .top(kui::px(centre.y - area.top() - r))
        .w(kui::px(2 * r))
        .h(kui::px(2 * r))
        .rounded(kui::px(r))
        .bg(design::design_color("accent"))
        .on_mouse_down(kui::MouseButton::left,
                       [weak](const kui::MouseDownEvent&, kui::Window& w, kui::App& a) {
                           // A press on the handle starts a drag and never places the point.
                           edit(weak, a, [](FinishPointModal& m) {
                               // From here until the release, moves shift the point but no laps
                               // are counted.
                               m.begin_handle_drag();
                               return true;
                           });
                           // Without this the press would also reach the map, and place_at_pointer
                           // would make the point jump to the pointer.
                           w.stop_propagation();
                       });
    return handle;
}

// Stacks the canvas, the handle and the attribution, and takes the pointer input for the whole
// map.
kui::Div map_container(const FinishPointModal& modal, const Weak& weak, kui::Window& window) {
    auto map = kui::div();
    // The handle is placed absolutely within this element, and the canvas fills it, so offsets
    // from the canvas area fit here. A handle outside the visible part is clipped.
    map.id("finish-viewport-container")
        .relative_position()
        .flex_1()
        .w_full()
        .min_h(kui::px(0))
        .overflow_hidden()
        .rounded(kui::px(px_of(8.0F, window)))
        .bg(design::visualization_tokens().panel)
        .child(preview_canvas(weak).size_full());
    if (modal.finish_on_screen())
        map.child(finish_handle(modal, weak, window));
    // The imagery's attribution while tiles are drawn, else why there are none.
    if (auto attribution = render_satellite_attribution(modal.satellite().get(),
                                                        modal.satellite_visible(), false, window))
        map.child(std::move(*attribution));
    map.on_mouse_down(kui::MouseButton::left,
                      [weak](const kui::MouseDownEvent& event, kui::Window& w, kui::App& a) {
                          if (const auto modal = weak.upgrade())
                              FinishPointModal::place_at_pointer(*modal, event.position, w, a);
                      })
        .on_mouse_down(kui::MouseButton::right,
                       [weak](const kui::MouseDownEvent& event, kui::Window&, kui::App& a) {
                           // Only notes where the pan begins; nothing visible changes until the
                           // pointer moves.
                           edit(weak, a, [&](FinishPointModal& m) {
                               m.viewport().start_right_drag(event.position);
                               return false;
                           });
                       })
        .on_mouse_down(kui::MouseButton::middle,
                       [weak](const kui::MouseDownEvent&, kui::Window&, kui::App& a) {
                           // The request is carried out when the canvas next calls fit, so a
                           // redraw has to be asked for.
                           edit(weak, a, [](FinishPointModal& m) {
                               m.viewport().request_fit();
                               return true;
                           });
                       })
        // The hover dot follows the pointer over the map, also while a button is held; the
        // handle follows it there too while it is dragged.
        .on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window& w, kui::App& a) {
            // Comes before the button test so that the dot also follows the pointer during a
            // right-button pan.
            edit(weak, a, [&](FinishPointModal& m) { return m.set_hover(event.position); });
            if (event.pressed_button != kui::MouseButton::left)
                return;
            // A left press on the bare map followed by a move also gets here; drag_to_pointer
            // ignores it because no handle drag is on.
            if (const auto strong = weak.upgrade())
                FinishPointModal::drag_to_pointer(*strong, event.position, w, a);
        })
        .on_hover([weak](bool hovered, kui::Window&, kui::App& a) {
            // Entering needs no handling, as the first move over the map sets the dot.
            if (!hovered)
                edit(weak, a, [](FinishPointModal& m) { return m.clear_hover(); });
        })
        .on_scroll_wheel([weak](const kui::ScrollWheelEvent& event, kui::Window& w, kui::App& a) {
            edit(weak, a, [&](FinishPointModal& m) {
                return m.viewport().handle_scroll(event, w.line_height());
            });
        })
        .on_pinch([weak](const kui::PinchEvent& event, kui::Window&, kui::App& a) {
            // The pointer's position is passed along with the zoom step, so the viewport knows
            // where the pinch took place.
            edit(weak, a, [&](FinishPointModal& m) {
                return m.viewport().magnify(event.delta, event.position);
            });
        });
    return map;
}

// Puts the header above the map. The map takes the height the header leaves.
kui::Div map_pane(const FinishPointModal& modal, const Weak& weak, kui::Window& window,
                  kui::App& app) {
    const float gap = px_of(8.0F, window);
    auto header = kui::div();
    header.flex()
        .flex_row()
        .items_start()
        .p(kui::px(2 * gap))
        .gap(kui::px(gap))
        .child(kui::div()
                   .flex_1()
                   .p(kui::px(gap))
                   .rounded(kui::px(gap))
                   .bg(design::design_color("panel"))
                   .child(titled_section(preview_title, preview_hint, window)));
    // Without a satellite layer there is no button. With a layer but no GPS position it is shown,
    // and pressing it brings the warning from toggle_satellite.
    if (modal.satellite())
        header.child(render_satellite_toggle(
            "finish-point-satellite-map", modal.satellite_visible(),
            [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                if (const auto m = weak.upgrade())
                    FinishPointModal::toggle_satellite(*m, w, a);
            },
            window, app));
    auto pane = kui::div();
    // The zero minimum width lets the pane shrink below the width of its content instead of
    // pushing the side panel out.
    pane.flex()
        .flex_col()
        .flex_1()
        .h_full()
        .min_w(kui::px(0))
        .gap(kui::px(gap))
        .child(std::move(header))
        .child(map_container(modal, weak, window));
    return pane;
}

// Keeps its width of 260, scaled with the text, while the map pane takes up any change in the
// dialog's width.
kui::Div side_panel(const FinishPointModal& modal, kui::Window& window, kui::App& app) {
    const float gap = px_of(8.0F, window);
    auto side = kui::div();
    side.flex()
        .flex_col()
        .flex_none()
        .w(kui::px(px_of(side_panel_px, window)))
        .h_full()
        .gap(kui::px(2 * gap));
    side.child(titled_section(
        "Finish Point",
        "Set coordinates directly or use the map to place the finish crossing location.", window));
    auto coordinates = kui::div();
    coordinates.flex().flex_col().w_full().gap(kui::px(gap));
    coordinates.child(section_title("Coordinates"));
    // Loops over pointers, so the input handles are not copied. Edits reach the dialog through the
    // subscriptions made in create and need no handler here.
    for (const auto* input : {&modal.latitude_input(), &modal.longitude_input()})
        coordinates.child(kui::div().w_full().child(
            kit::Input(*input).min_w(kui::relative(1.0F)).render(window, app)));
    side.child(std::move(coordinates));
    side.child(titled_section(
        "Detection Radius",
        "The highlighted circle marks the finish crossing threshold. A lap is only detected "
        "when the path passes through this radius around the finish point.",
        window));
    return side;
}

}  // namespace

// Builds the row of map pane, thin divider and side panel from the current state. The handle is
// placed from the area of an earlier frame, as the canvas reports its own only after this.
kui::AnyElement FinishPointModal::render(kui::Window& window, kui::Context<FinishPointModal>& cx) {
    kui::App& app = cx.app();
    // The event handlers in the tree get this weak handle and not a reference to the dialog, since
    // they run after render has returned.
    const Weak weak = cx.weak_entity();
    // The dialog's body clips at its top, where the satellite toggle sits: room for the toggle's
    // focus ring keeps the ring whole.
    const float focus_ring_reach =
        (design::design_geometry("focus_ring") + design::design_geometry("focus_offset")) *
        window.rem_size();
    auto view = kui::div();
    view.flex()
        .flex_row()
        .flex_1()
        .size_full()
        .pt(kui::px(focus_ring_reach))
        .gap(kui::px(px_of(12.0F, window)))
        .child(map_pane(*this, weak, window, app))
        .child(
            kui::div().w(kui::px(px_of(1.0F, window))).h_full().bg(design::design_color("border")))
        .child(side_panel(*this, window, app));
    return kui::into_any(std::move(view));
}

}  // namespace kelvanor::desk
