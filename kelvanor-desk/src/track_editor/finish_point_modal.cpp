/*
 * Holds the state behind a dialog that picks a finish point on a recorded trace and counts the
 * laps it gives. A press or drag on the map and an edit of the coordinate fields both end in
 * finish_, and from there in schedule_lap_count, which waits for a quiet time before start_count
 * runs the detector in the background. Results come back to the foreground and are dropped if a
 * newer count has begun. Positions are kept in metres around the first located sample, so the map
 * works without degrees. Confirming searches for the fastest regular lap and hands it to the
 * caller's callback.
 */
#include "kelvanor-desk/track_editor/finish_point_modal.hpp"

#include "kelvanor-desk/components/finish_point/finish_point_lap_count.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/number_format.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/window.hpp"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace kelvanor::desk {

namespace {

// Metres per degree of latitude on a sphere of the earth's mean radius.
constexpr double metres_per_degree = 6371000.0 * std::numbers::pi / 180.0;

using Weak = kui::WeakEntity<FinishPointModal>;

// The result is a view into the caller's text and lives no longer than it. " 45.5 " has its first
// kept character at 1 and its last at 4, so four characters remain; blank text gives an empty
// view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(first, last - first + 1);
}

// Read the same under every locale: a system that writes decimal commas still reads 45.5.
std::optional<double> parse_number(std::string_view text) {
    return orsolt::ui::parse_number(trimmed(text));
}

// The builder captures both strings by reference and moves them into the input, so it can run once
// only and not after this function returns.
kui::Entity<orsolt::ui::InputState> coordinate_input(std::string text, std::string placeholder,
                                                     kui::Window& window, kui::App& app) {
    return app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
        return orsolt::ui::InputState::make(window, cx)
            .placeholder(std::move(placeholder))
            .default_value(std::move(text));
    });
}

// Runs a change on the dialog if it still exists and redraws only when the change returns true. If
// the dialog is gone the change does not run, which start_count relies on to notice it.
template <class F>
void edit(const Weak& weak, kui::App& app, F&& change) {
    (void)app.update(weak, [&](FinishPointModal& modal, kui::Context<FinishPointModal>& cx) {
        if (change(modal))
            cx.notify();
    });
}

}  // namespace

// Both texts must parse and lie in range, or there is no point at all: "-90" with "180" is
// accepted, "91" with "0" is not. The bounds themselves are included.
std::optional<telemetry::Point> parse_finish_point(std::string_view latitude,
                                                   std::string_view longitude) {
    const auto lat = parse_number(latitude);
    const auto lon = parse_number(longitude);
    // NaN fails both comparisons, infinities the bounds.
    if (!lat || !lon || !(std::abs(*lat) <= 90.0) || !(std::abs(*lon) <= 180.0))
        return std::nullopt;
    return telemetry::Point{*lat, *lon};
}

// The seventh decimal of a degree is about 1.1 cm of latitude, so the text is slightly coarser
// than the double it came from.
std::string coordinate_text(double degrees) {
    return fmt::format("{:.7f}", degrees);
}

// Runs to the end in the calling thread and cannot be stopped; create_track calls it from a
// background job. No file means no laps.
std::vector<telemetry::Lap> laps_with_finish(const telemetry::FileHandle& file,
                                             telemetry::Point finish) {
    if (!file)
        return {};
    return telemetry::LapDetector::from_points(file, finish, {finish}).detect_all_laps();
}

// Here an empty optional means the count was cancelled, while an empty list is a real answer of no
// laps. Callers must keep the two apart.
std::optional<std::vector<telemetry::Lap>> laps_with_finish(const telemetry::FileHandle& file,
                                                            telemetry::Point finish,
                                                            const std::atomic<bool>& cancelled) {
    if (!file)
        return std::vector<telemetry::Lap>{};
    return telemetry::LapDetector::from_points(file, finish, {finish}).detect_all_laps(cancelled);
}

// Takes the list by value so that the winner can be moved out of it. Equal times keep the earlier
// lap: of 92.4, 90.1 and 90.1 seconds the second is returned. Without a regular lap the result is
// empty.
std::optional<telemetry::Lap> fastest_regular_lap(std::vector<telemetry::Lap> laps) {
    std::optional<telemetry::Lap> fastest;
    double held_s = 0.0;
    for (telemetry::Lap& lap : laps) {
        if (!lap.kind.is_regular())
            continue;
        // Read before the lap is moved from; held_s then stands in for the held lap's time in
        // later comparisons.
        const double duration_s = lap.duration();
        // A duration that is not a number fails the comparison on either side: the choice stays.
        if (!fastest || duration_s < held_s) {
            held_s = duration_s;
            fastest = std::move(lap);
        }
    }
    return fastest;
}

// Flat projection around the origin, with east shrunk by the cosine of the origin's latitude. From
// an origin at latitude 60, a point 0.001 degrees north and east of it lies about 111.2 m north
// and 55.6 m east.
telemetry::LocalPoint local_of_point(telemetry::Point origin, telemetry::Point point) {
    const double c = std::cos(origin.lat * std::numbers::pi / 180.0) * metres_per_degree;
    return {(point.lon - origin.lon) * c, (point.lat - origin.lat) * metres_per_degree};
}

std::optional<telemetry::Point> point_of_local(telemetry::Point origin, telemetry::LocalPoint at) {
    const double c = std::cos(origin.lat * std::numbers::pi / 180.0) * metres_per_degree;
    if (std::abs(c) < 1e-12)
        return std::nullopt;
    return telemetry::Point{origin.lat + at.north / metres_per_degree, origin.lon + at.east / c};
}

// Fills a plain value first and then moves it into an entity, because the subscriptions and the
// first count need a handle to the finished entity.
kui::Entity<FinishPointModal> FinishPointModal::create(telemetry::FileHandle file,
                                                       kui::Window& window, kui::App& app) {
    FinishPointModal modal;
    modal.file_ = file;
    std::vector<widgets::Vec2> present;
    if (file) {
        const std::uint64_t samples = file->sample_count();
        modal.local_positions_.reserve(samples);
        for (std::uint64_t i = 0; i < samples; ++i) {
            // The first sample with a position becomes the origin and so lands at 0, 0. Until one
            // is found, samples only add gaps.
            const auto position = file->position_at_sample(i);
            if (position && !modal.origin_)
                modal.origin_ = *position;
            if (!position) {
                // A missing position keeps its slot, so that the trace is broken there and not
                // drawn straight across the gap.
                modal.local_positions_.emplace_back(std::nullopt);
                continue;
            }
            const auto local = local_of_point(*modal.origin_, *position);
            modal.local_positions_.emplace_back(local);
            // The viewport is built from located samples only; the gaps stay in local_positions_.
            present.push_back({local.east, local.north});
        }
        modal.finish_ = file->finish_point();
    }
    modal.viewport_ = widgets::TrackMapViewport::with_points(present);
    modal.satellite_ = make_satellite_layer(app);
    // Unlike the editor, the preview starts with its imagery on.
    modal.satellite_visible_ = modal.satellite_ && modal.origin_;
    const auto initial = modal.finish_;
    auto latitude =
        coordinate_input(initial ? coordinate_text(initial->lat) : "", "Latitude", window, app);
    auto longitude =
        coordinate_input(initial ? coordinate_text(initial->lon) : "", "Longitude", window, app);
    // Read back from the inputs, as coordinates_edited does, so that the later comparison is
    // between texts from the same source.
    modal.written_texts_ = {app.read(latitude).text(), app.read(longitude).text()};
    modal.latitude_input_ = latitude;
    modal.longitude_input_ = longitude;
    auto entity = app.new_entity_with(std::move(modal));
    // The dialog owns the subscriptions made below. A strong handle inside their callbacks would
    // make it keep itself alive.
    const Weak weak = entity.downgrade();
    const auto edited = [weak](const kui::Entity<orsolt::ui::InputState>&,
                               const orsolt::ui::InputEvent& event) {
        // Passes on changes of text only, and only while the dialog exists; other input events
        // give an empty result.
        return event.kind == orsolt::ui::InputEvent::Kind::change ? weak.upgrade() : std::nullopt;
    };
    std::vector<kui::Subscription> subscriptions;
    // One handler serves both fields, since coordinates_edited reads the pair afresh whichever of
    // them changed.
    for (const auto& input : {latitude, longitude}) {
        subscriptions.push_back(app.subscribe<orsolt::ui::InputEvent>(
            input, [edited](const kui::Entity<orsolt::ui::InputState>& emitter,
                            const orsolt::ui::InputEvent& event, kui::App& a) {
                if (const auto strong = edited(emitter, event))
                    coordinates_edited(*strong, a);
            }));
    }
    app.update(entity, [&](FinishPointModal& m, kui::Context<FinishPointModal>& cx) {
        m.subscriptions_ = std::move(subscriptions);
        // A count still running when the dialog goes stops: nobody will read it.
        cx.on_release([](FinishPointModal& gone, kui::App&) {
            if (gone.count_cancelled_)
                gone.count_cancelled_->store(true);
        });
    });
    // The first count starts at once, without the quiet time.
    start_count(weak, app);
    return entity;
}

// Returns whether the area changed, so that the canvas asks for another frame only then and does
// not redraw endlessly.
bool FinishPointModal::record_canvas_bounds(kui::Bounds bounds) {
    // `==` is false for a NaN, so such bounds never count as the same.
    if (canvas_bounds_ == bounds)
        return false;
    canvas_bounds_ = bounds;
    return true;
}

// Goes from metres to the viewport's unit space and then to the screen, using the canvas area
// recorded last. pointer_to_world takes the same steps backwards.
kui::Point FinishPointModal::world_to_screen(telemetry::LocalPoint world) const {
    return viewport_.unit_to_screen(viewport_.world_to_unit().apply({world.east, world.north}),
                                    canvas_bounds_);
}

telemetry::LocalPoint FinishPointModal::pointer_to_world(kui::Point position) const {
    const auto world =
        viewport_.unit_to_world().apply(viewport_.screen_to_unit(position, canvas_bounds_));
    return {world.x, world.y};
}

std::optional<kui::Point> FinishPointModal::finish_on_screen() const {
    if (!origin_ || !finish_)
        return std::nullopt;
    return world_to_screen(local_of_point(*origin_, *finish_));
}

// The texts are recorded before the inputs are set. coordinates_edited then recognises them and
// does not replace the exact point with one parsed from rounded text.
void FinishPointModal::write_inputs(telemetry::Point point, kui::Window& window, kui::App& app) {
    written_texts_ = {coordinate_text(point.lat), coordinate_text(point.lon)};
    for (const auto& [input, text] : {std::pair{*latitude_input_, written_texts_.first},
                                      std::pair{*longitude_input_, written_texts_.second}}) {
        app.update(input,
                   [&](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>& cx) {
                       state.set_value(text, window, cx);
                   });
    }
}

// The caller must have checked that origin_ is set, as it is dereferenced here. A pointer position
// without a matching coordinate leaves the point as it was.
void FinishPointModal::move_to_pointer(const kui::Entity<FinishPointModal>& modal,
                                       kui::Point position, kui::Window& window, kui::App& app) {
    app.update(modal, [&](FinishPointModal& self, kui::Context<FinishPointModal>& cx) {
        const auto point = point_of_local(*self.origin_, self.pointer_to_world(position));
        if (!point)
            return;
        self.finish_ = *point;
        self.write_inputs(*point, window, app);
        cx.notify();
    });
    schedule_lap_count(modal, app);
}

void FinishPointModal::place_at_pointer(const kui::Entity<FinishPointModal>& modal,
                                        kui::Point position, kui::Window& window, kui::App& app) {
    if (!app.read(modal).origin_) {
        root::show_error_notification(window.handle(), app, no_gps_points);
        return;
    }
    move_to_pointer(modal, position, window, app);
}

// Called for moves with the left button held, wherever the press began, so without a handle drag
// it does nothing and says nothing.
void FinishPointModal::drag_to_pointer(const kui::Entity<FinishPointModal>& modal,
                                       kui::Point position, kui::Window& window, kui::App& app) {
    const FinishPointModal& self = app.read(modal);
    if (!self.origin_ || !self.dragging_)
        return;
    move_to_pointer(modal, position, window, app);
}

// Counting is held back during a drag, so the release has to ask for it. dragging_ is cleared
// first, or schedule_lap_count would return early. A call without a drag starts no count.
void FinishPointModal::end_handle_drag(const kui::Entity<FinishPointModal>& modal, kui::App& app) {
    bool was_dragging = false;
    app.update(modal, [&](FinishPointModal& self, kui::Context<FinishPointModal>& cx) {
        was_dragging = self.dragging_;
        self.dragging_ = false;
        cx.notify();
    });
    if (was_dragging)
        schedule_lap_count(modal, app);
}

bool FinishPointModal::set_hover(kui::Point position) {
    if (hover_ && hover_->x == position.x && hover_->y == position.y)
        return false;
    hover_ = position;
    return true;
}

bool FinishPointModal::clear_hover() {
    if (!hover_)
        return false;
    hover_.reset();
    return true;
}

// Text that gives no valid point clears finish_, which takes the handle off the map and makes the
// next count zero.
void FinishPointModal::coordinates_edited(const kui::Entity<FinishPointModal>& modal,
                                          kui::App& app) {
    const FinishPointModal& self = app.read(modal);
    const std::string latitude = app.read(*self.latitude_input_).text();
    const std::string longitude = app.read(*self.longitude_input_).text();
    // The inputs report the texts the dialog wrote itself as changes too.
    if (self.written_texts_ == std::pair{latitude, longitude})
        return;
    app.update(modal, [&](FinishPointModal& m, kui::Context<FinishPointModal>& cx) {
        m.written_texts_ = {latitude, longitude};
        m.finish_ = parse_finish_point(latitude, longitude);
        cx.notify();
    });
    schedule_lap_count(modal, app);
}

// Each call replaces the waiting timer, so a burst of edits leads to one count, lap_count_delay
// after the last.
void FinishPointModal::schedule_lap_count(const kui::Entity<FinishPointModal>& modal,
                                          kui::App& app) {
    app.update(modal, [&](FinishPointModal& self, kui::Context<FinishPointModal>&) {
        if (self.dragging_)
            return;
        if (self.debounce_timer_)
            app.foreground().cancel_timer(*self.debounce_timer_);
        self.debounce_timer_ =
            app.foreground().post_after(lap_count_delay, [weak = modal.downgrade(), &app] {
                edit(weak, app, [](FinishPointModal& m) {
                    // Forgotten as soon as it fires, so that a later edit does not try to cancel a
                    // timer that has already run.
                    m.debounce_timer_.reset();
                    return false;
                });
                start_count(weak, app);
            });
    });
}

// Takes what the job needs out of the dialog in one update. The earlier lap_count_ stays until the
// new result replaces it.
void FinishPointModal::start_count(const Weak& weak, kui::App& app) {
    std::optional<telemetry::Point> finish;
    telemetry::FileHandle file;
    std::uint64_t generation = 0;
    // Each count has its own flag, shared by dialog and job, so stopping an old count cannot stop
    // the new one and the flag outlives the dialog.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    edit(weak, app, [&](FinishPointModal& self) {
        finish = self.finish_;
        file = self.file_;
        generation = ++self.count_generation_;
        self.counting_ = true;
        if (self.count_cancelled_)
            self.count_cancelled_->store(true);
        self.count_cancelled_ = cancelled;
        return false;
    });
    if (!generation)
        return;  // the dialog is gone
    // The flag alone is not enough: a finished job may already have posted its result. If count 4
    // reports after count 5 has begun, the numbers differ and 4 is dropped.
    const auto counted = [weak, generation, &app](std::size_t count) {
        edit(weak, app, [&](FinishPointModal& self) {
            if (self.count_generation_ != generation)
                return false;  // a newer count has started
            self.lap_count_ = count;
            self.counting_ = false;
            return true;
        });
    };
    if (!finish) {
        counted(0);
        return;
    }
    // The job works on its own copies and touches the dialog only through the call posted to the
    // foreground.
    app.background().run([file, point = *finish, cancelled, counted, &app] {
        auto laps = laps_with_finish(file, point, *cancelled);
        if (!laps)
            return;  // superseded or the dialog is gone: nobody waits for this count
        const std::size_t count = count_regular_laps(std::move(*laps), 0);
        app.foreground().post([counted, count] { counted(count); });
    });
}

// Returns whether the imagery was switched. Only switching it on needs a GPS position; switching
// it off does not.
bool FinishPointModal::toggle_satellite(const kui::Entity<FinishPointModal>& modal,
                                        kui::Window& window, kui::App& app) {
    const FinishPointModal& self = app.read(modal);
    if (!self.satellite_)
        return false;
    if (!self.satellite_visible_ && !self.origin_) {
        root::show_warning_notification(window.handle(), app,
                                        "GPS data is required before enabling satellite imagery");
        return false;
    }
    app.update(modal, [](FinishPointModal& m, kui::Context<FinishPointModal>& cx) {
        m.satellite_visible_ = !m.satellite_visible_;
        cx.notify();
    });
    return true;
}

void FinishPointModal::create_track(const kui::Entity<FinishPointModal>& modal, kui::Window& window,
                                    kui::App& app, OpenEditorOnLap open_editor) {
    const FinishPointModal& self = app.read(modal);
    if (!self.finish_) {
        root::show_error_notification(window.handle(), app, finish_point_missing);
        return;
    }
    const kui::WindowHandle handle = window.handle();
    // The file and finish point are copied now, so later edits in the dialog do not change which
    // lap is searched for.
    app.background().run([file = self.file_, finish = *self.finish_, handle,
                          open_editor = std::move(open_editor), &app] {
        auto lap = std::make_shared<std::optional<telemetry::Lap>>(
            fastest_regular_lap(laps_with_finish(file, finish)));
        app.foreground().post([lap, handle, open_editor, &app] {
            const auto shown = app.update_window(handle, [&](kui::Window& w, kui::App& a) {
                if (!*lap) {
                    root::show_error_notification(w, a, no_complete_laps);
                    return;
                }
                // This call names no dialog, so it comes before open_editor can put anything on
                // top. When no lap was found the dialog stays open for another try.
                orsolt::ui::close_top_dialog(w, a);
                if (open_editor)
                    open_editor(**lap, w, a);
            });
            if (!shown)
                spdlog::error("the window closed before the new track's lap was found");
        });
    });
}

// The missing point is tested first, because its count is zero and would otherwise read "0 laps
// detected".
std::string finish_point_status(const FinishPointModal& modal) {
    if (!modal.finish())
        return "Select a finish point";
    if (const auto count = modal.lap_count())
        return fmt::format("{} laps detected", *count);
    return "Detecting laps...";
}

}  // namespace kelvanor::desk
