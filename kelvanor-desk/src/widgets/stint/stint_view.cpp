// The stint widget's state between frames: one channel trace per channel of every axis, handed
// the laps of every enabled outing whenever they change, and the frame each render builds from
// them for the canvas.

#include "kelvanor-desk/widgets/stint/stint_view.hpp"

#include <algorithm>
#include <utility>

#include <tuple>
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/widgets/lap_change_reads.hpp"
#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "kelvanor-desk/widgets/stint/stint_lap_rows.hpp"
#include "kelvanor-desk/widgets/stint/stint_settings.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "kelvanor-desk/widgets/widget_library_scripts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "widgets/stint/stint_channel_owner.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
namespace design = orsolt::ui::design;

// The all-lap widget groups: one per enabled outing in panel order, then "Global".
std::vector<std::vector<desk::LapHandle>> all_lap_groups(const kui::App& app) {
    // Without a files panel the list stays empty, which build_frame shows as "No laps" once a
    // channel is chosen.
    std::vector<std::vector<desk::LapHandle>> groups;
    const auto panel = files_panel(app);
    if (!panel)
        return groups;
    for (LapSourceGroup& group : lap_source_groups(panel->read(app), app))
        groups.push_back(std::move(group.laps));
    return groups;
}

// Carries over the live flag that build_frame set, so that lap_points, lap_aggregate and
// lap_series are asked for the same kind of lap that refresh_laps handed over.
traces::TraceLap trace_lap_of(const StintLapRef& lap) {
    return {lap.live ? traces::TraceLapKind::Live : traces::TraceLapKind::Recorded, lap.lap_key};
}

// The same laps, each as live or recorded as before.
bool same_laps(const std::vector<traces::TraceLap>& a, const std::vector<traces::TraceLap>& b) {
    return std::ranges::equal(a, b, [](const traces::TraceLap& x, const traces::TraceLap& y) {
        // The kind is compared on its own, so a lap that turns from live to recorded counts as a
        // change whatever the equality operator covers. Order matters too: the same laps
        // rearranged are not the same.
        return x == y && x.kind == y.kind;
    });
}

// Takes the last sector distance as the length of the track. An empty result makes build_frame lay
// the laps out without track slots.
std::optional<double> track_length(const kui::App& app) {
    const auto track = current_track_handle(app);
    if (!track)
        return std::nullopt;
    const auto distances = track->sector_distances();
    if (!distances || distances->empty())
        return std::nullopt;
    return distances->back();
}

// NaN and infinite values leave the range alone. The first finite value opens a range of zero
// width, and later ones stretch it: 5 gives 5 to 5, then 3 gives 3 to 5.
std::optional<StintRange> widened(std::optional<StintRange> range, double value) {
    if (!std::isfinite(value))
        return range;
    if (!range)
        return StintRange{value, value};
    return StintRange{std::min(range->first, value), std::max(range->second, value)};
}

// Each axis's (smallest, largest) finite value over the points the graph shows: those of its
// channels' laps whose place on the stint's x axis lies within the visible range, so that a zoom
// rescales the value axes to what it shows.
std::vector<std::optional<StintRange>> visible_axis_data(const StintFrame& frame,
                                                         const StintRange& visible,
                                                         std::size_t axes) {
    // An axis without a finite visible value keeps an empty entry, and resolve_stint_axis_range
    // then has to work from the axis settings alone.
    std::vector<std::optional<StintRange>> data(axes);
    for (const auto& group : frame.groups)
        for (const StintDrawnLap& lap : group) {
            if (!lap.span.present)
                continue;
            for (std::size_t k = 0; k < frame.pairs.size() && k < lap.points.size(); ++k) {
                const std::size_t axis = frame.pairs[k].axis;
                if (!lap.points[k] || axis >= axes)
                    continue;
                for (const auto& [x, y] : *lap.points[k]) {
                    // The same placement as the drawn line uses, so a point counts towards the
                    // axis exactly where it appears on the stint. Both ends of the window are
                    // included.
                    const double at = x * lap.span.scale + lap.span.offset;
                    if (at >= visible.first && at <= visible.second)
                        data[axis] = widened(data[axis], y);
                }
            }
        }
    return data;
}

// Numbers the channels through all axes in order. With 2 channels on axis 0 and 3 on axis 1,
// channel 1 of axis 1 is number 3. script_lap_value uses this number as the channel's slot.
std::uint64_t flat_channel_index(const PersistedStintWidget& saved, std::size_t axis,
                                 std::size_t channel) {
    std::uint64_t index = channel;
    for (std::size_t a = 0; a < axis && a < saved.axes.size(); ++a)
        index += saved.axes[a].channels.size();
    return index;
}

// An axis may hold channels for which nothing has been picked yet, so counting channels would not
// be enough to decide on the "No channel" message.
bool any_channel_chosen(const PersistedStintWidget& saved) {
    for (const auto& axis : saved.axes)
        for (const auto& channel : axis.channels)
            if (channel.channel.channel)
                return true;
    return false;
}

// Runs a navigation step on the view and draws again when it changed the window.
template <class Step>
void navigate(const kui::WeakEntity<StintView>& weak, kui::App& app, Step step) {
    (void)app.update(weak, [&](StintView& view, kui::Context<StintView>& cx) {
        // The step returns whether there is something new to draw; false avoids a repaint. The
        // handlers hold the view weakly, so they do not keep it alive.
        if (step(view))
            cx.notify();
    });
}

kui::MouseHandler<kui::MouseUpEvent> end_pan(kui::WeakEntity<StintView> weak) {
    return [weak](const kui::MouseUpEvent&, kui::Window&, kui::App& app) {
        // Serves a release on the graph as well as one outside it. The window already stands where
        // the last drag put it, so nothing is drawn again.
        navigate(weak, app, [](StintView& view) {
            view.end_pan();
            return false;
        });
    };
}

// The person's plot wheel setting: "Scroll" moves the trace view sideways, as it does a plot.
bool wheel_scrolls(const kui::App& app) {
    // Without application settings the answer is false, and the settings are not read at all.
    return app.has_global<AppSettingsEntity>() &&
           read_app_settings(app).plot_wheel == PlotWheel::Scroll;
}

// The wheel, pinch, right-drag pan and middle-button reset of the trace view.
kui::Div with_navigation(kui::Div graph, kui::WeakEntity<StintView> weak) {
    graph
        .on_scroll_wheel(
            [weak](const kui::ScrollWheelEvent& event, kui::Window& window, kui::App& app) {
                // Only gathers what the event says; scroll_stint_window turns it into a new
                // window. A delta that is not precise is marked as counted in lines, and the line
                // height goes along so it can be converted to pixels.
                const StintWheel wheel{.dx = event.delta.delta.x,
                                       .dy = event.delta.delta.y,
                                       .lines = !event.delta.precise(),
                                       .line_height_px = window.line_height(),
                                       .command = event.modifiers.control,
                                       .shift = event.modifiers.shift,
                                       .wheel_pans = wheel_scrolls(app),
                                       .pointer_x = event.position.x};
                navigate(weak, app, [&](StintView& view) { return view.scroll(wheel); });
            })
        .on_pinch([weak](const kui::PinchEvent& event, kui::Window&, kui::App& app) {
            navigate(weak, app,
                     [&](StintView& view) { return view.pinch(event.delta, event.position.x); });
        })
        .on_mouse_down(kui::MouseButton::right,
                       [weak](const kui::MouseDownEvent& event, kui::Window&, kui::App& app) {
                           navigate(weak, app, [&](StintView& view) {
                               // The press only records where the pan starts; the picture changes
                               // with the first move.
                               view.begin_pan(event.position.x);
                               return false;
                           });
                       })
        // A pan begun on the graph follows the pointer past its edges and ends wherever the
        // button is released.
        .on_window_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window&,
                                     kui::App& app) {
            // The listener hears moves of the whole window. The button check drops plain moves,
            // and drag_pan drops right drags that did not begin on this graph, since those have no
            // recorded start.
            if (event.pressed_button != kui::MouseButton::right || event.left_window())
                return;
            navigate(weak, app, [&](StintView& view) { return view.drag_pan(event.position.x); });
        })
        .on_mouse_up(kui::MouseButton::right, end_pan(weak))
        .on_mouse_up_out(kui::MouseButton::right, end_pan(weak))
        .on_mouse_down(kui::MouseButton::middle,
                       [weak](const kui::MouseDownEvent&, kui::Window&, kui::App& app) {
                           navigate(weak, app, [](StintView& view) { return view.reset_zoom(); });
                       });
    return graph;
}

// The pointer's place for the hover read-out, and the click that shows the hovered lap.
kui::Div with_hover(kui::Div graph, kui::WeakEntity<StintView> weak) {
    graph
        .on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window&, kui::App& app) {
            // Every move asks for a repaint, because the read-out follows the pointer even where
            // the lap under it stays the same. Leaving the window clears the pointer unless a pan
            // is under way.
            navigate(weak, app, [&](StintView& view) {
                if (!event.left_window())
                    view.set_pointer(event.position);
                else if (!view.panning())
                    view.set_pointer(std::nullopt);
                return true;
            });
        })
        // A pan drag that goes on outside the graph keeps the hover read-out and hovered lap.
        .on_hover([weak](bool entered, kui::Window&, kui::App& app) {
            // Entering needs no handling: the next mouse move over the graph sets the pointer.
            if (!entered)
                navigate(weak, app, [](StintView& view) {
                    if (view.panning())
                        return false;
                    view.set_pointer(std::nullopt);
                    return true;
                });
        })
        .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& app) {
            // select_hovered_lap decides whether there is a lap to select, so a click on empty
            // space neither changes the selection nor repaints.
            navigate(weak, app, [&](StintView& view) { return view.select_hovered_lap(app); });
        });
    return graph;
}

}  // namespace

// Builds the view with its observers inside new_entity, where the context for subscribing exists.
// The channel owner is registered afterwards because it needs a handle to the finished entity. No
// trace is built here; the first render does that.
kui::Entity<StintView> StintView::create(kui::App& app, const PersistedStintWidget& saved) {
    auto entity = app.new_entity<StintView>([&](kui::Context<StintView>& cx) {
        StintView view;
        view.saved_ = saved;
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        // Its traces and its lap rows read the laps of the enabled outings.
        view.subscriptions_ = observe_lap_state(
            cx,
            [](StintView& v) {
                // The list is collected anew whenever it is asked for. The pointers lead into the
                // optionals in traces_, so they must not be kept past a change of its layout.
                std::vector<traces::ChannelTrace*> held;
                for (auto& axis : v.traces_)
                    for (auto& trace : axis)
                        if (trace)
                            held.push_back(&*trace);
                return held;
            },
            [](const StintView&, const traces::LapChange& change, const kui::App& a) {
                // Changes to laps that the files panel does not list are left out, as the stint
                // draws no others.
                return panel_lists_lap(a, change);
            });
        // Scripted lap values are looked up under this id, see script_lap_value.
        view.self_ = cx.entity_id();
        release_caches_in_background(cx, [](StintView& v) {
            // The view gets a new cache object here, while reset_caches empties the existing one.
            // A frame that still holds the old pointer therefore keeps its caches until it is
            // dropped.
            return std::make_tuple(std::exchange(v.caches_, std::make_shared<StintTraceCaches>()),
                                   std::exchange(v.lap_samples_, {}));
        });
        // An edited library script reaches the lap values that use it; a channel's own script
        // failing, or loading again, changes what is drawn.
        if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
            view.subscriptions_.push_back(cx.observe(
                registry->entity, [](StintView& v, const auto&, kui::Context<StintView>& vcx) {
                    (void)v.refresh_lap_value_scripts(vcx.app());  // drawn again anyway
                    vcx.notify();
                }));
        // So do the script settings they read.
        if (const auto* store = app.try_global<ScriptSettingsEntity>())
            view.subscriptions_.push_back(cx.observe(
                store->entity, [](StintView& v, const auto&, kui::Context<StintView>& vcx) {
                    // Script settings affect only scripted lap values here, so a stint with
                    // built-in aggregations alone is not drawn again.
                    if (v.has_script_lap_value())
                        vcx.notify();
                }));
        return view;
    });
    // The script reload lane reaches the stint's math channels as it reaches a plot's.
    traces::register_channel_owner(app, entity, make_stint_channel_owner(entity.downgrade()));
    return entity;
}

bool StintView::scroll(const StintWheel& wheel) {
    // The geometry cell is shared with the frame. While it is empty there is no laid-out graph to
    // relate the pointer to, and the wheel does nothing.
    if (saved_.show != wr::StintShow::trace || !*geometry_)
        return false;
    const auto window = scroll_stint_window(**geometry_, view_window_, wheel);
    // An empty window means no zoom is set. Comparing the optionals therefore also notices a step
    // between the full stint and a zoomed part of it, while a step that hits a limit and changes
    // nothing causes no repaint.
    const bool changed = window != view_window_;
    view_window_ = window;
    return changed;
}

bool StintView::pinch(double scale_change, float pointer_x) {
    if (saved_.show != wr::StintShow::trace || !*geometry_)
        return false;
    // The gesture reports a relative change, and the zoom takes a factor: a change of 0.25 becomes
    // 1.25, and 0 leaves the scale as it is.
    const auto window = zoom_stint_window(**geometry_, view_window_, 1.0 + scale_change, pointer_x);
    const bool changed = window != view_window_;
    view_window_ = window;
    return changed;
}

void StintView::begin_pan(float pointer_x) {
    // Keeps the visible range and pointer place of the press. Outside the trace view, or before
    // there is a geometry, no start is recorded and the following moves are ignored.
    if (saved_.show == wr::StintShow::trace && *geometry_)
        pan_start_ = PanStart{.visible = (*geometry_)->visible, .pointer_x = pointer_x};
}

bool StintView::drag_pan(float pointer_x) {
    if (!pan_start_ || !*geometry_)
        return false;
    // The pan is worked out from the range and pointer place at the press, not from the previous
    // move, so rounding does not add up over a long drag and returning the pointer returns the
    // window.
    const auto window = pan_stint_window(**geometry_, view_window_, pan_start_->visible,
                                         pan_start_->pointer_x, pointer_x);
    const bool changed = window != view_window_;
    view_window_ = window;
    return changed;
}

bool StintView::select_hovered_lap(kui::App& app) {
    // Copied out of the shared cell first, so the lap chosen stays the same while the selection is
    // being updated.
    const auto hovered = *hovered_;
    if (!hovered)
        return false;
    auto& selection = app.global<SelectedLapsEntity>().entity;
    // A lap already in the selection is left there; a click adds laps but does not remove them.
    if (selection.read(app).find(hovered->id()))
        return false;
    app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, *hovered, 0);
    });
    // The selection is global state that other windows may show as well, so a repaint of this view
    // would not be enough.
    app.refresh_windows();
    return true;
}

bool StintView::reset_zoom() {
    // Without a window the stint is already shown in full, so there is nothing to reset or
    // repaint.
    if (saved_.show != wr::StintShow::trace || !view_window_)
        return false;
    view_window_.reset();
    return true;
}

void StintView::set_saved(const PersistedStintWidget& saved) {
    // With no channel named as kept, a trace survives only where its channel still draws the same.
    set_saved_keeping(saved, std::nullopt);
}

namespace {

using application::records::plot::PersistedTelemetryPlotChannel;
using TraceSlots = std::vector<std::vector<std::optional<traces::ChannelTrace>>>;

// Whether a trace built for `before` draws `now` as it stands.
bool draws_same(const PersistedTelemetryPlotChannel& now,
                const PersistedTelemetryPlotChannel& before) {
    // Compares just what a trace is built with here. The lap value's aggregation lies outside this
    // record and is read from the saved settings at each use, so changing it needs no new trace.
    return now.channel == before.channel &&
           now.display_unit_override == before.display_unit_override &&
           now.smoothness == before.smoothness;
}

// Looks at the counts axis by axis and not at the channels themselves. Axes with 2 and 1 channels
// differ from axes with 1 and 2, although both hold three.
bool same_layout(const PersistedStintWidget& one, const PersistedStintWidget& other) {
    if (one.axes.size() != other.axes.size())
        return false;
    for (std::size_t a = 0; a < one.axes.size(); ++a)
        if (one.axes[a].channels.size() != other.axes[a].channels.size())
            return false;
    return true;
}

}  // namespace

// Stops a trace before destroying it. The shared cells can outlive the trace in work still
// running, so the flag is set there first; refresh_laps reads the same flag. Dropping the optional
// without these steps would leave that work unmarked.
void StintView::retire(std::optional<traces::ChannelTrace>& trace) {
    if (!trace)
        return;
    trace->shared_cells()->cancelled.store(true);
    trace->cancel_background_work();
    trace.reset();
}

void StintView::set_saved_keeping(const PersistedStintWidget& saved,
                                  std::optional<std::size_t> kept) {
    if (saved.show != saved_.show) {
        // Another view shows the whole stint again.
        view_window_.reset();
        // The old geometry describes the other view's layout. Emptied, it keeps wheel, pinch and
        // pan from acting until a new one is there.
        geometry_->reset();
    }
    // Each channel keeps the trace it had while that trace still draws it: in its place when the
    // axes and channels are laid out as before, else found by its identity wherever an added or
    // removed axis or channel moved it. So the other channels' lines stay while one is added or
    // removed. The next render builds the traces still missing.
    const bool in_place = same_layout(saved, saved_);
    // From here on the old traces belong to this local list. What is not taken back into traces_
    // is retired at the end.
    TraceSlots before = std::move(traces_);
    traces_.clear();
    std::vector<std::vector<bool>> taken;
    // Sized by the old settings and not by the old traces, because the traces may not have been
    // built yet while the settings already list the channels.
    for (const auto& axis : saved_.axes)
        taken.emplace_back(axis.channels.size(), false);
    // Moves an old trace into its new slot, or leaves the slot empty where none was built. The
    // exchange really empties the old slot: a moved-from optional would still hold a value, and
    // the clean-up below would retire it.
    const auto take = [&](std::size_t a, std::size_t c, std::optional<traces::ChannelTrace>& slot) {
        taken[a][c] = true;
        if (a < before.size() && c < before[a].size())
            slot = std::exchange(before[a][c], std::nullopt);
    };
    bool added = false;
    // Counts the new channels through all axes, so that it can be compared with the flat number in
    // kept. An empty kept equals no number.
    std::size_t flat = 0;
    for (std::size_t a = 0; a < saved.axes.size(); ++a) {
        auto& axis = traces_.emplace_back();
        for (std::size_t c = 0; c < saved.axes[a].channels.size(); ++c, ++flat) {
            const PersistedTelemetryPlotChannel& now = saved.axes[a].channels[c].channel;
            auto& slot = axis.emplace_back();
            if (in_place) {
                // The kept channel takes its old trace even though its settings now differ, on the
                // caller's word that the trace already fits them. Any other changed channel starts
                // with an empty slot.
                if (flat == kept || draws_same(now, saved_.axes[a].channels[c].channel))
                    take(a, c, slot);
                else if (now.channel)
                    traces_built_ = false;
                continue;
            }
            // Each old channel can be taken once, so two alike get a trace each. When A, B, C
            // becomes A, C, the last one finds its trace at the old third place, while B stays
            // behind and is retired.
            bool found = false;
            for (std::size_t b = 0; !found && b < saved_.axes.size(); ++b)
                for (std::size_t d = 0; !found && d < saved_.axes[b].channels.size(); ++d) {
                    const PersistedTelemetryPlotChannel& old = saved_.axes[b].channels[d].channel;
                    found = !taken[b][d] && old.id == now.id && draws_same(now, old);
                    if (found)
                        take(b, d, slot);
                }
            // Set for a new channel even before anything is picked for it. It leads to a fresh
            // handover of the laps, whereas a mere removal does not.
            added = added || !found;
            if (!found && now.channel)
                traces_built_ = false;
        }
    }
    for (auto& axis : before)
        for (auto& trace : axis)
            retire(trace);
    // A new channel is handed the laps with the others; a removed one leaves them as they are.
    if (added)
        lap_keys_.reset();
    // Replaced last, since the matching above compares the new settings with the old ones.
    saved_ = saved;
}

// Returns false only for a refused edit, in which case view, caches and saved settings stay as
// they were. The callback runs last and sees the settings already in force.
bool StintView::apply_edit(const PersistedStintWidget& edited, bool checked, kui::App& app) {
    if (checked && !validate_stint_settings(stint_settings_of(edited)))
        return false;  // a refused edit is dropped without a message
    set_saved(edited);
    reset_caches(app);
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    return true;
}

std::optional<telemetry::CanonicalUnit> StintView::channel_quantity(std::size_t axis,
                                                                    std::size_t channel) const {
    // The slot is empty before the first render and for a channel with nothing picked, so a
    // channel that exists in the settings can still have no quantity.
    if (axis >= traces_.size() || channel >= traces_[axis].size() || !traces_[axis][channel])
        return std::nullopt;
    return traces_[axis][channel]->source_quantity();
}

std::optional<telemetry::ConcreteUnit> StintView::axis_unit(std::size_t axis) const {
    if (axis >= traces_.size())
        return std::nullopt;
    // The first channel with a known quantity decides for the whole axis. Its own unit override
    // applies before the unit system, and later channels on the axis have no say.
    for (const auto& trace : traces_[axis]) {
        if (!trace)
            continue;
        if (const auto quantity = trace->source_quantity())
            return traces::resolve_display_unit(*quantity, trace->display_unit_override(),
                                                environment_->unit_system());
    }
    return std::nullopt;
}

// Returns false when the library brought no change for this widget. Otherwise the widget's edit
// history is brought along before the settings are replaced, and the owner is told last.
bool StintView::refresh_lap_value_scripts(kui::App& app) {
    auto followed = stint_widget_following_library(saved_, app);
    if (!followed)
        return false;
    widget_follows_library_in_history(saved_.id, app);
    set_saved(*followed);
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    return true;
}

bool StintView::visit_listed_trace(std::size_t index,
                                   const std::function<void(traces::ChannelTrace&)>& visit,
                                   kui::Context<StintView>& cx) {
    // Counts built traces only, so the index is not a channel number. With slots built, empty,
    // built, index 1 means the third slot. The count goes up only past the null check.
    std::size_t listed = 0;
    for (std::size_t a = 0; a < traces_.size(); ++a)
        for (std::size_t c = 0; c < traces_[a].size(); ++c) {
            std::optional<traces::ChannelTrace>& trace = traces_[a][c];
            if (!trace || listed++ != index)
                continue;
            const std::uint64_t generation = trace->generation();
            visit(*trace);
            // A changed generation means the visit altered the trace. Its channel is written back
            // to the settings, or a later comparison would still see the old one; then the laps
            // are due again and the thinned lines are dropped.
            if (trace->generation() != generation) {
                if (a < saved_.axes.size() && c < saved_.axes[a].channels.size() &&
                    trace->channel())
                    saved_.axes[a].channels[c].channel.channel = trace->channel();
                lap_keys_.reset();
                reset_caches(cx.app());
                cx.notify();
            }
            return true;
        }
    return false;
}

void StintView::reset_caches(kui::App& app) {
    // Carried over by hand, because the exchange would set the count back to its initial value.
    // The cache object itself stays, so the frames sharing it see it emptied.
    const std::uint64_t thinnings = caches_->thinnings;
    release_on_background(std::exchange(*caches_, StintTraceCaches{}), app);
    caches_->thinnings = thinnings;
}

std::shared_ptr<void> StintView::invalidate_and_take_caches(kui::Context<StintView>& cx) {
    // Forgetting the laps makes the next render hand them over again. The caches are given to the
    // caller instead of a background task, so the caller decides when they are destroyed.
    lap_keys_.reset();
    const std::uint64_t thinnings = caches_->thinnings;
    auto taken = std::make_shared<StintTraceCaches>(std::exchange(*caches_, StintTraceCaches{}));
    caches_->thinnings = thinnings;
    cx.notify();
    return taken;
}

void StintView::retire_traces() {
    // Empties the slots but leaves the layout, so rebuild_traces can fill the same places at the
    // next render.
    for (auto& axis : traces_)
        for (auto& trace : axis)
            retire(trace);
    traces_built_ = false;
}

// Fills the slots that set_saved_keeping or retire_traces left empty and does not touch the traces
// already there. Running it without need is harmless to them, but it drops the caches and causes a
// new lap handover.
void StintView::rebuild_traces(kui::App& app) {
    // Traces kept from an earlier form stay where that form put them; any other layout is built
    // anew.
    bool fits = traces_.size() == saved_.axes.size();
    for (std::size_t a = 0; fits && a < traces_.size(); ++a)
        fits = traces_[a].size() == saved_.axes[a].channels.size();
    if (!fits) {
        // Retired before the clear, because destroying the optionals alone would not cancel their
        // work.
        retire_traces();
        traces_.clear();
        for (const auto& axis : saved_.axes)
            traces_.emplace_back().resize(axis.channels.size());
    }
    for (std::size_t a = 0; a < saved_.axes.size(); ++a)
        for (std::size_t c = 0; c < saved_.axes[a].channels.size(); ++c) {
            const auto& channel = saved_.axes[a].channels[c].channel;
            auto& trace = traces_[a][c];
            // A channel with nothing picked keeps an empty slot, which is why readers of traces_
            // test the slot before using it.
            if (trace || !channel.channel)
                continue;
            trace.emplace(trace_record(channel), true, app, *environment_);
            // The per-lap aggregates come from the statistic samples.
            trace->set_collect_statistics(true);
        }
    traces_built_ = true;
    // New traces know no laps yet. Forgetting the handed-over list makes refresh_laps pass it on
    // later in the same render, even if the laps have not changed.
    lap_keys_.reset();
    reset_caches(app);
}

// The pointer leads into traces_ and holds until the layout changes or the trace is retired.
traces::ChannelTrace* StintView::trace_at(std::size_t axis, std::size_t channel) {
    if (axis >= traces_.size() || channel >= traces_[axis].size() || !traces_[axis][channel])
        return nullptr;
    return &*traces_[axis][channel];
}

void StintView::refresh_laps(const std::vector<std::vector<desk::LapHandle>>& groups,
                             const kui::App& app) {
    // A channel whose load was cancelled is on its way out: the laps wait for the traces that
    // stay, so none is handed a lap set it would drop again.
    for (const auto& axis : traces_)
        for (const auto& trace : axis)
            if (trace && trace->shared_cells()->cancelled.load())
                return;
    // A lap that starts or stops being recorded into is handed over again: its traces grow a
    // live lap's series in place as its samples arrive.
    std::vector<traces::TraceLap> laps;
    // The groups are flattened into one list, since a trace needs to know its laps but not the
    // outings they come from.
    for (const auto& group : groups)
        for (const LapHandle& handle : group)
            laps.push_back(traces::trace_lap(app, handle));
    // Runs at every render, so without this comparison the traces would be given the same laps
    // with each repaint.
    if (lap_keys_ && same_laps(*lap_keys_, laps))
        return;
    for (auto& axis : traces_) {
        for (auto& trace : axis) {
            if (trace)
                trace->set_fixed_laps(laps);
        }
    }
    // Stored only once the traces have the laps. The early return for a cancelled trace leaves the
    // list as it was, so the handover is tried again at the next render.
    lap_keys_ = std::move(laps);
    ++lap_handovers_;
}

std::optional<double> StintView::lap_value(std::size_t axis, std::size_t channel,
                                           const StintLapRef& lap, kui::App& app) {
    // The settings are indexed below without a check of their own: traces_ and saved_ are laid out
    // alike once a render has built the traces.
    if (axis >= traces_.size() || channel >= traces_[axis].size() || !traces_[axis][channel])
        return std::nullopt;
    const traces::ChannelTrace& trace = *traces_[axis][channel];
    const auto& value = saved_.axes[axis].channels[channel].value.value;
    if (const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&value))
        return script_lap_value(axis, channel, *script, lap, app);
    // Whatever is not a script must be a built-in aggregation, otherwise the get would throw. The
    // cast relies on both enumerations numbering their values alike.
    return trace.lap_aggregate(trace_lap_of(lap), static_cast<telemetry::Aggregation>(
                                                      std::get<wr::AggregationKind>(value)));
}

// Works in three steps: make the script runnable under the current settings, describe the lap's
// samples, then look the result up. Nothing here waits; a result not yet finished simply gives no
// value for this render.
std::optional<double> StintView::script_lap_value(
    std::size_t axis, std::size_t channel,
    const telemetry::scripting::SharedScriptedAggregation& script, const StintLapRef& lap,
    kui::App& app) {
    const std::uint64_t slot = flat_channel_index(saved_, axis, channel);
    LapValueScript& kept = lap_value_scripts_[slot];
    const ss::SavedAggregation saved{script};
    // The settings in force on the stint's page; without the store, those saved with it.
    std::shared_ptr<const telemetry::scripting::ScriptSettings> settings;
    if (app.try_global<ScriptSettingsEntity>() != nullptr)
        settings = effective_script_settings(app, page_of_ ? page_of_(app) : std::nullopt);
    // The runnable script is shared by the laps of the channel and made again only when the script
    // or its settings differ from those it was made with. With no settings at all it is made from
    // a null pointer.
    if (!kept.runnable || !same_saved_aggregation(kept.saved, saved) || kept.settings != settings)
        kept = {.saved = saved,
                .runnable = runnable_script(script, settings.get()),
                .settings = settings};
    traces::ChannelTrace& trace = *traces_[axis][channel];
    const traces::TraceLap trace_lap = trace_lap_of(lap);
    // A missing series does not end the lookup: it goes on with the state set to loading, which
    // leaves the answer to the cell.
    const traces::LapSeries* series = trace.lap_series(trace_lap);
    AggregateLapSeries lap_series{};
    if (!series) {
        lap_series.state = AggregateLapSeries::State::loading;
    } else {
        // Address, change count and sample count together identify the data a result belongs to,
        // so a series that grows or is rewritten does not pass for the one computed before.
        lap_series.snapshot = {.storage = reinterpret_cast<std::uintptr_t>(series),
                               .version = series->change_count(),
                               .samples = series->appended()};
        // Lap keys are entity ids, far below 2^56: the channel fits above them.
        LapSamples& samples = lap_samples_[lap.lap_key ^ (slot << 56)];
        // The samples are prepared once per change of the series and shared by later renders. The
        // version is remembered in the same step, so that for a live lap the samples added since a
        // known version can be found.
        if (!samples.samples || samples.change_count != series->change_count()) {
            samples.change_count = series->change_count();
            samples.samples = script_samples(*series);
            remember_version(samples.versions, samples.change_count,
                             trace.lap_cache_version(trace_lap));
        }
        lap_series.samples = samples.samples;
        // A lap still recorded into keeps its script's state, continued with each lap's new
        // samples.
        if (lap.live) {
            lap_series.growing = true;
            lap_series.samples_since = appended_samples_since(trace, trace_lap, samples.versions);
        }
    }
    // The lap key is split into two 32-bit halves: 0x0000000500000007 gives 7 as the first and 5
    // as the second. The series is moved into the lookup and must not be read afterwards.
    const ScriptAggregateLookup lookup{.script = kept.runnable,
                                       .lap_first = static_cast<std::uint32_t>(lap.lap_key),
                                       .lap_second = static_cast<std::uint32_t>(lap.lap_key >> 32),
                                       .channel_slot = slot,
                                       .window = std::nullopt,
                                       .series = std::move(lap_series),
                                       .gate = aggregate_gate_of(trace.page_gate_snapshot()),
                                       .trace = &trace,
                                       .channel_unit = trace.lap_display_unit(trace_lap)};
    const AggregateCell cell = script_aggregate_value(lookup, self_, app);
    // Only a finished result draws a point: a pending one (even with the value it had before)
    // and a failed one draw none; a result that becomes ready repaints the widget.
    if (const auto* ready = std::get_if<AggregateReady>(&cell))
        return ready->value;
    return std::nullopt;
}

bool StintView::has_script_lap_value() const {
    // Tells the script settings observer whether a change can matter to this stint at all; one
    // scripted channel is enough.
    for (const auto& axis : saved_.axes)
        for (const auto& channel : axis.channels)
            if (std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
                    channel.value.value))
                return true;
    return false;
}

// Order matters here: axes and channel pairs first, then the laps that index into them, then the
// full range over all laps, and last the value ranges, which need the drawn points or the finished
// chart. Each render makes a new frame.
std::shared_ptr<StintFrame> StintView::build_frame(
    const std::vector<std::vector<desk::LapHandle>>& groups, kui::App& app) {
    auto frame = std::make_shared<StintFrame>();
    frame->show = saved_.show;
    // The grids take the colours of the first lap colours.
    const auto& lap_colors = design::visualization_tokens().lap_colors;
    // A view of at most nine colours, fewer when the token set holds fewer. It does not own them.
    const std::span<const kui::Hsla> grid_colors(lap_colors.data(),
                                                 std::min<std::size_t>(lap_colors.size(), 9));
    for (const auto& axis : saved_.axes) {
        // Added before the unit is asked for, so the size minus one is the number of the current
        // axis.
        frame->axes.push_back(axis.axis);
        const auto unit = axis_unit(frame->axes.size() - 1);
        frame->axis_charts.push_back(scatter_chart_settings(axis.axis, unit, grid_colors));
        frame->axis_units.emplace_back(unit ? unit->symbol() : std::string_view());
        // Lists the channels axis by axis. Axes with 2 and 1 channels give the pairs (0,0), (0,1),
        // (1,0), and point lists and value formats follow this order.
        for (std::size_t c = 0; c < axis.channels.size(); ++c)
            frame->pairs.push_back({frame->axes.size() - 1, c});
    }
    for (const StintSeriesPair& pair : frame->pairs) {
        // A pair without a trace keeps a blank format, so the formats stay in step with the pairs.
        StintValueFormat& format = frame->value_formats.emplace_back();
        if (const traces::ChannelTrace* trace = trace_at(pair.axis, pair.channel);
            trace && trace->channel()) {
            format.channel = trace->channel();
            format.unit = trace->display_unit_label();
        }
    }
    // A missing channel is reported ahead of missing laps, since no lap could be drawn without
    // one.
    if (!any_channel_chosen(saved_))
        frame->message = "No channel";
    else if (groups.empty())
        frame->message = "No laps";
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    frame->x_axis = environment_->x_axis();
    frame->imperial = environment_->unit_system() == settings_units::UnitSet::Imperial;
    frame->cursor = app.global<CursorEntity>().entity.read(app).value;
    const auto length = track_length(app);
    // Slots need a finite length above zero, as each is as wide as the track. The same flag turns
    // on the line breaks in prepare_stint_traces and affects the full range below.
    frame->track_slots = frame->x_axis == telemetry::LapAxis::TrackDistance && length &&
                         std::isfinite(*length) && *length > 0.0;
    const bool by_lap = saved_.color_by == wr::ColorBy::lap;
    std::vector<StintLapGroup> refs;
    std::vector<std::vector<StintLapSpan>> spans;
    std::vector<std::optional<StintRange>> data(saved_.axes.size());
    // A trace whose library script no longer loads draws no lap: its own copy of the script
    // would draw what the file said before.
    std::vector<std::vector<bool>> script_fails(saved_.axes.size());
    for (const StintSeriesPair& pair : frame->pairs) {
        const traces::ChannelTrace* trace = trace_at(pair.axis, pair.channel);
        // The pairs come in axis and channel order, so appending makes the list readable by axis
        // and channel number. A channel without a trace counts as not failing.
        script_fails[pair.axis].push_back(trace && library_script_failure(trace->channel(), app));
    }
    for (const auto& group : groups) {
        StintLapGroup& lap_refs = refs.emplace_back();
        std::vector<std::shared_ptr<const telemetry::LapView>> views;
        for (const LapHandle& handle : group) {
            // Views, lap references and spans are filled in the order of the group, and the loop
            // below reads them with one index. Skipping a lap without data would shift the rest,
            // so its null view is kept.
            views.push_back(lap_data(app, handle));
            lap_refs.push_back(
                {.lap_key = handle.id(),
                 .lap = views.back(),
                 .optimal = handle.kind == SelectedLapKind::optimal_lap,
                 .live = traces::trace_lap(app, handle).kind == traces::TraceLapKind::Live});
        }
        spans.push_back(stint_lap_spans(views, frame->x_axis, length));
        auto& drawn = frame->groups.emplace_back();
        for (std::size_t i = 0; i < group.size(); ++i) {
            // Null when the lap is not in the selection. It then has no shown colour and its
            // cursor origin stays at 0.
            const SelectedLapEntry* entry = selection.find(group[i].id());
            StintDrawnLap lap{
                .handle = group[i],
                .span = spans.back()[i],
                .colour = trace_color(selection, group[i], by_lap),
                .shown_colour = entry ? trace_color(selection, group[i], true) : kui::Hsla{},
                .shown = entry != nullptr,
                .cursor_origin = 0.0,
                .label = views[i] ? stint_lap_label(views[i]->lap_type()) : std::nullopt,
                .points = {}};
            // The origin follows the unit of the x axis, seconds or metres, from the offset the
            // lap has in the selection. For track distance it stays 0.
            if (entry && frame->x_axis == telemetry::LapAxis::Time)
                lap.cursor_origin = entry->time_offset_seconds;
            else if (entry && frame->x_axis == telemetry::LapAxis::Distance)
                lap.cursor_origin = entry->distance_offset_meters;
            // The per-lap view leaves the point lists empty, so readers compare the pair number
            // with their size first. In the trace view a null entry stands for a missing trace or
            // a failed script and keeps the later pairs in place.
            if (saved_.show == wr::StintShow::trace) {
                for (const StintSeriesPair& pair : frame->pairs) {
                    traces::ChannelTrace* trace = trace_at(pair.axis, pair.channel);
                    lap.points.push_back(trace && !script_fails[pair.axis][pair.channel]
                                             ? trace->lap_points(trace_lap_of(lap_refs[i]))
                                             : nullptr);
                }
            }
            drawn.push_back(std::move(lap));
        }
        // With laps coloured one by one no single colour fits the group, so its line is muted. The
        // test for an empty group also protects the call to front.
        frame->group_line_colours.push_back(by_lap || group.empty()
                                                ? design::design_color("muted")
                                                : trace_color(selection, group.front(), false));
    }
    frame->full_range = stint_full_range(spans, frame->track_slots);
    // Reads the points stored in the frame above, so it has to follow the loop over the groups. It
    // goes through every point of the laps placed on the axis.
    if (saved_.show == wr::StintShow::trace && frame->full_range)
        data = visible_axis_data(*frame, shown_stint_range(*frame->full_range, view_window_),
                                 saved_.axes.size());
    frame->view_window = view_window_;
    // The geometry, the hovered lap and the caches are shared with the view, not copied. What is
    // written through the frame is what scroll, drag_pan and select_hovered_lap read at the next
    // event.
    frame->geometry = geometry_;
    frame->pointer = pointer_;
    frame->hovered = hovered_;
    frame->caches = caches_;
    if (saved_.show == wr::StintShow::per_lap) {
        std::vector<std::size_t> counts;
        for (const auto& axis : saved_.axes)
            counts.push_back(axis.channels.size());
        frame->chart = build_per_lap_chart(
            refs, counts,
            [this, &app, &script_fails](std::size_t a, std::size_t c, const StintLapRef& lap) {
                // Captures the local failure list by reference, so the callback may only run
                // during this function. A failed script gives no value, just as it gives no line
                // in the trace view.
                return script_fails[a][c] ? std::nullopt : lap_value(a, c, lap, app);
            });
        // The value axes now span the plotted lap values instead of the samples behind them.
        data = frame->chart.axis_data;
    }
    // One range per axis, in the order of the axes, including those without data.
    for (std::size_t a = 0; a < saved_.axes.size(); ++a)
        frame->axis_ranges.push_back(resolve_stint_axis_range(saved_.axes[a].axis, data[a]));
    return frame;
}

kui::AnyElement StintView::render(kui::Window&, kui::Context<StintView>& cx) {
    kui::App& app = cx.app();
    // Building waits until the view is rendered, so several edits before a repaint cost one build.
    // The gate object lives to the end of this block and thereby spans the building of the traces.
    if (!traces_built_) {
        const auto gate = ShownPageGate::of_view(cx.entity_id(), app);
        rebuild_traces(app);
    }
    const auto groups = all_lap_groups(app);
    // Must follow the building, which forgets the handed-over laps, and come before the refresh
    // and the frame, which work on the laps the traces were given.
    refresh_laps(groups, app);
    for (auto& axis : traces_)
        for (auto& trace : axis)
            if (trace)
                trace->refresh_unless_gated();
    frame_ = build_frame(groups, app);
    auto graph = kui::div();
    // The per-lap view has no window to move, so it gets the hover handlers alone.
    if (saved_.show == wr::StintShow::trace)
        graph = with_navigation(std::move(graph), cx.weak_entity());
    graph = with_hover(std::move(graph), cx.weak_entity());
    // The entity id is part of the element id, so two stint widgets on one page do not share
    // element state.
    graph.id(kui::ElementId(kui::SharedString("stint-graph"), cx.entity_id()))
        .relative_position()
        .flex_1()
        .w_full()
        .min_h(kui::px(0))
        .overflow_hidden()
        .child(stint_canvas(frame_).size_full());
    // The message lies over the canvas as an absolutely placed child, which is why the graph is
    // positioned relatively. The canvas stays in place underneath.
    if (frame_->message) {
        auto message = kui::div();
        design::apply_type_spec(std::move(message), design::TypeRole::T1);
        message.absolute()
            .inset(kui::px(0))
            .flex()
            .items_center()
            .justify_center()
            .text_color(design::design_color("muted"))
            .child(kui::text(kui::SharedString(*frame_->message)));
        graph.child(std::move(message));
    }
    return kui::into_any(kui::div()
                             .id(kui::ElementId(kui::SharedString("stint-widget"), cx.entity_id()))
                             .flex()
                             .flex_col()
                             .size_full()
                             .child(std::move(graph)));
}

}  // namespace kelvanor::desk::widgets
