/*
 * Turns the text typed into three shared fields (lap distance, latitude, longitude) into a new
 * outline point for one sector, then writes the point's real position back into the fields. The
 * fields are made once, at the first opening, and pointed at a sector by the id of its name input,
 * so every later step looks the row up from that target. Input events arrive at
 * on_position_input_event, which applies the distance or the coordinate pair on Enter and on blur.
 * An apply step compares the text with what was last written, parses it, marks a refused value, or
 * moves the sector and refreshes all three fields.
 */
#include "kelvanor-desk/track_editor/sector_position_inputs.hpp"

#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/number_format.hpp"

#include "ui-framework/window.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace kelvanor::desk {

namespace {

using Kind = orsolt::ui::InputEvent::Kind;

// The whole text as a decimal number, read the same under every locale (a system that writes
// decimal commas still reads 12.5 here).
std::optional<double> parse_number(std::string_view text) {
    return orsolt::ui::parse_number(text);
}

// The enumerator's value is the slot in the per-field arrays. Other code here writes those slots
// as 0, 1 and 2 for distance, latitude and longitude, so the enumerators have to keep that order.
std::size_t index_of(PositionInput which) {
    return static_cast<std::size_t>(which);
}

std::string text_of(const SectorPositionInputs& inputs, PositionInput which, const kui::App& app) {
    return app.read(inputs.input(which)).text();
}

}  // namespace

// Picks the index of the nearest distance by a full scan. With distances 0, 10 and 20 the text
// "14" gives index 1, since 10 is 4 away and 20 is 6 away. Text that is no number, a value out of
// range or an empty list gives nothing.
std::optional<std::size_t> point_at_lap_distance(std::string_view text,
                                                 std::span<const double> lap_distances) {
    const auto value = parse_number(text);
    if (!value || lap_distances.empty())
        return std::nullopt;
    // The maximum is searched for, so the list need not ascend or end with its largest value.
    double largest = lap_distances.front();
    for (const double d : lap_distances)
        largest = std::max(largest, d);
    // The slack admits a value slightly past the last point. lap_distance_text can produce one by
    // rounding: 1234.56 is shown as 1234.6, which is 0.04 more than the point's own distance.
    if (!std::isfinite(*value) || !(*value >= 0.0) || !(*value <= largest + lap_distance_slack_m))
        return std::nullopt;
    std::size_t nearest = 0;
    // The strict comparison keeps the earlier point on a tie: 15 between 10 and 20 goes to 10.
    for (std::size_t i = 1; i < lap_distances.size(); ++i)
        if (std::abs(lap_distances[i] - *value) < std::abs(lap_distances[nearest] - *value))
            nearest = i;
    return nearest;
}

std::string lap_distance_text(double metres) {
    return fmt::format("{:.1f}", metres);
}

// The limit itself is accepted, so 90 passes as a latitude and 90.1 does not. The test is written
// negated so that a NaN, for which every comparison is false, is refused too.
std::optional<double> parse_degrees(std::string_view text, double limit) {
    const auto value = parse_number(text);
    if (!value || !(std::abs(*value) <= limit))
        return std::nullopt;
    return value;
}

// The target is an id, not an index, so the form stays with its sector when a move reorders the
// rows or an earlier row is removed. Once the targeted sector itself is gone, no id matches and
// the result is empty. A result with a value also guarantees that position_inputs_ exists, which
// the callers rely on when they dereference it.
std::optional<std::size_t> TrackEditor::position_row() const {
    if (!position_inputs_ || !position_inputs_->target)
        return std::nullopt;
    for (std::size_t i = 0; i < sectors_.size(); ++i)
        if (sectors_[i].name_input.id() == *position_inputs_->target)
            return i;
    return std::nullopt;
}

void TrackEditor::make_position_inputs(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                       kui::App& app) {
    // The order has to match index_of, because the subscriptions below and the stored arrays are
    // indexed through it.
    std::array<kui::Entity<orsolt::ui::InputState>, 3> inputs{
        app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
            return orsolt::ui::InputState::make(window, cx);
        }),
        app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
            return orsolt::ui::InputState::make(window, cx).placeholder("Latitude");
        }),
        app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
            return orsolt::ui::InputState::make(window, cx).placeholder("Longitude");
        })};
    std::vector<kui::Subscription> subscriptions;
    // The closures end up in the editor's own subscriptions, so they hold it weakly; a strong
    // handle there would make the editor keep itself alive.
    const kui::WeakEntity<TrackEditor> weak = editor.downgrade();
    // The event callback receives only the App, so the window is reached again through its handle.
    const kui::WindowHandle handle = window.handle();
    for (const PositionInput which :
         {PositionInput::lap_distance, PositionInput::latitude, PositionInput::longitude}) {
        subscriptions.push_back(app.subscribe<orsolt::ui::InputEvent>(
            inputs[index_of(which)],
            [weak, handle, which](const kui::Entity<orsolt::ui::InputState>&,
                                  const orsolt::ui::InputEvent& event, kui::App& a) {
                const auto strong = weak.upgrade();
                if (!strong)
                    return;
                (void)a.update_window(handle, [&](kui::Window& w, kui::App& in) {
                    on_position_input_event(*strong, which, static_cast<int>(event.kind), w, in);
                });
            }));
    }
    app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>&) {
        self.position_inputs_ = SectorPositionInputs{.inputs = inputs,
                                                     .last_applied_texts = {},
                                                     .invalid = {},
                                                     .target = std::nullopt,
                                                     .subscriptions = std::move(subscriptions)};
    });
}

// Works in three steps: make the fields if needed, aim them at the row and fill them inside one
// update, then move the focus once that update is over. A row past the end leaves the previous
// target and the focus as they were.
void TrackEditor::open_position_form(const kui::Entity<TrackEditor>& editor, std::size_t row,
                                     kui::Window& window, kui::App& app) {
    // Made before the update below begins, because make_position_inputs updates the editor itself
    // to store the fields.
    if (!app.read(editor).position_inputs_)
        make_position_inputs(editor, window, app);
    std::optional<kui::Entity<orsolt::ui::InputState>> focus;
    app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        if (row >= self.sectors_.size())
            return;
        // The target has to be set before the refresh, which finds its row through position_row
        // and would otherwise fill in the previous sector or nothing.
        self.position_inputs_->target = self.sectors_[row].name_input.id();
        self.refresh_position_inputs(window, app);
        // The start/finish row has no lap distance to type: it is placed by coordinates.
        focus = self.position_inputs_->input(row == 0 ? PositionInput::latitude
                                                      : PositionInput::lap_distance);
        cx.notify();
    });
    if (!focus)
        return;
    window.focus(app.read(*focus).focus_handle);
    // Typing replaces the position shown.
    app.update(*focus, [](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
        input.select_all(cx);
    });
}

// Only the target is cleared; the fields and their subscriptions stay for the next opening. A blur
// that arrives after this finds no row and applies nothing.
void TrackEditor::close_position_form(const kui::Entity<TrackEditor>& editor, kui::App& app) {
    app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        if (self.position_inputs_)
            self.position_inputs_->target.reset();
        cx.notify();
    });
}

// Rewrites all three texts from the sector's current start. Without a targeted row, or with a
// start beyond the outline's points, the texts and marks stay as they are.
void TrackEditor::refresh_position_inputs(kui::Window& window, kui::App& app) {
    const auto row = position_row();
    if (!row)
        return;
    const std::uint64_t point = sectors_[*row].start_sample;
    const auto& points = *outline_.points;
    if (point >= points.size())
        return;
    // The distances count from the first row's start, so moving that row changes what the others
    // show.
    const auto distances = lap_distances_from(points, sectors_.front().start_sample);
    const double distance = point < distances.size() ? distances[point] : 0.0;
    SectorPositionInputs& inputs = *position_inputs_;
    // The exact texts are remembered so that Enter or blur without typing applies nothing.
    // Otherwise the rounding could move the sector: a start at 812.37 m is shown as 812.4, which
    // may lie nearer to another point.
    inputs.last_applied_texts = {lap_distance_text(distance),
                                 fmt::format("{:.7f}", points[point].lat),
                                 fmt::format("{:.7f}", points[point].lon)};
    inputs.invalid = {};
    for (std::size_t k = 0; k < 3; ++k)
        app.update(inputs.inputs[k],
                   [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                       input.set_value(inputs.last_applied_texts[k], window, cx);
                   });
}

// Row 0 is turned away because its start is the zero the distances are counted from.
void TrackEditor::apply_lap_distance(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                     kui::App& app) {
    const TrackEditor& self = app.read(editor);
    const auto row = self.position_row();
    if (!row || *row == 0)
        return;
    const SectorPositionInputs& inputs = *self.position_inputs_;
    const std::string text = text_of(inputs, PositionInput::lap_distance, app);
    if (text == inputs.last_applied_texts[0])
        return;
    app.update(editor, [&](TrackEditor& e, kui::Context<TrackEditor>& cx) {
        const auto distances =
            lap_distances_from(*e.outline_.points, e.sectors_.front().start_sample);
        const auto point = point_at_lap_distance(text, distances);
        // A refused text stays in the field with its mark, and the sector does not move. The
        // remembered texts stay too, so pressing Enter again checks it anew.
        e.position_inputs_->invalid[0] = !point;
        if (point) {
            e.set_sector_point(*row, *point);
            // Shows where the sector really landed: "14" becomes "10.0" when the nearest point
            // lies at 10 m. The refresh looks the row up again by id, since the move may have
            // given it another index.
            e.refresh_position_inputs(window, app);
        }
        cx.notify();
    });
}

// The two coordinates count as one position: a change in either applies both. Unlike the distance,
// this also works for row 0.
void TrackEditor::apply_coordinates(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                    kui::App& app) {
    const TrackEditor& self = app.read(editor);
    const auto row = self.position_row();
    if (!row)
        return;
    const SectorPositionInputs& inputs = *self.position_inputs_;
    const std::string latitude = text_of(inputs, PositionInput::latitude, app);
    const std::string longitude = text_of(inputs, PositionInput::longitude, app);
    if (latitude == inputs.last_applied_texts[1] && longitude == inputs.last_applied_texts[2])
        return;
    app.update(editor, [&](TrackEditor& e, kui::Context<TrackEditor>& cx) {
        const auto lat = parse_degrees(latitude, 90.0);
        const auto lon = parse_degrees(longitude, 180.0);
        // Each field gets its own mark: latitude 95 with longitude 10 marks only the latitude, and
        // the sector stays put.
        e.position_inputs_->invalid[1] = !lat;
        e.position_inputs_->invalid[2] = !lon;
        if (lat && lon && e.outline_.origin) {
            // The typed position is projected around the outline's own origin, so that it is in
            // the same local metres as the points it is compared with.
            const auto local = telemetry::project_to_local_meters(
                telemetry::Point{*lat, *lon}, e.outline_.origin->lat, e.outline_.origin->lon);
            if (const auto point = e.outline_.nearest_point(local)) {
                e.set_sector_point(*row, *point);
                e.refresh_position_inputs(window, app);
            }
        }
        cx.notify();
    });
}

// The events come from the fields held in position_inputs_, so it is dereferenced here without a
// check.
void TrackEditor::on_position_input_event(const kui::Entity<TrackEditor>& editor,
                                          PositionInput which, int event_kind, kui::Window& window,
                                          kui::App& app) {
    const auto kind = static_cast<Kind>(event_kind);
    const bool distance = which == PositionInput::lap_distance;
    switch (kind) {
        case Kind::press_enter:
            if (distance)
                apply_lap_distance(editor, window, app);
            else
                apply_coordinates(editor, window, app);
            return;
        case Kind::change:
            app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
                // The mark goes away at the first edit, before the new text is checked. Notifying
                // only when a mark was set spares a redraw for ordinary typing.
                bool& invalid = self.position_inputs_->invalid[index_of(which)];
                if (invalid) {
                    invalid = false;
                    cx.notify();
                }
            });
            return;
        case Kind::blur: {
            if (distance) {
                apply_lap_distance(editor, window, app);
                return;
            }
            // Moving between the two coordinates applies nothing yet.
            const SectorPositionInputs& inputs = *app.read(editor).position_inputs_;
            // While the other coordinate has the focus the pair may be half typed; applying it
            // would join the new latitude to the old longitude and move the sector to a place
            // nobody entered.
            for (const PositionInput coordinate :
                 {PositionInput::latitude, PositionInput::longitude})
                if (app.read(inputs.input(coordinate)).focus_handle.is_focused(window))
                    return;
            apply_coordinates(editor, window, app);
            return;
        }
        case Kind::focus:
            return;
    }
}

}  // namespace kelvanor::desk
