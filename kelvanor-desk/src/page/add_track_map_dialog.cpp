/*
 * Draws the form of a dialog that adds a track map, and holds the choices made in it. Each draw
 * builds the rows afresh from the stored fields, and the controls write back through a weak handle
 * to the dialog, so a change shows on a later draw. The color mode decides how long the form is:
 * the channel mode alone adds the channel, layout, palette and argument rows. The readiness test
 * follows the same split, asking for a channel in that mode only.
 */
#include "kelvanor-desk/page/add_track_map_dialog.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/widgets/track_map/palette_option_titles.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using State = AddTrackMapDialogState;
using application::records::widgets::TrackMapChannelLayout;
using application::records::widgets::TrackMapColorMode;
using application::records::widgets::TrackMapPalette;

constexpr const char* prefix = "add-track-map";
constexpr float palette_gap_px = 4;

// The options keep the order of the list passed in, and each title is copied into its own string,
// so an option does not depend on where the title came from.
template <class T>
std::vector<std::pair<T, std::string>> titled(std::initializer_list<T> values) {
    std::vector<std::pair<T, std::string>> out;
    for (T value : values)
        out.emplace_back(value, std::string(select_title(value)));
    return out;
}

// One list serves both the select's options and the colour strips drawn for them in render, so a
// palette added here reaches both in the same order.
std::vector<TrackMapPalette> palette_order() {
    return {TrackMapPalette::sequential, TrackMapPalette::diverging,
            TrackMapPalette::green_gray_red, TrackMapPalette::viridis, TrackMapPalette::plasma};
}

// The titles depend on the colour vision setting, which is read on each call, so the list is built
// anew on every draw and not kept.
std::vector<std::pair<TrackMapPalette, std::string>> palette_options() {
    std::vector<std::pair<TrackMapPalette, std::string>> out;
    for (TrackMapPalette palette : palette_order())
        out.emplace_back(
            palette, std::string(palette_title(palette, orsolt::ui::design::color_vision_index())));
    return out;
}

}  // namespace

kui::Entity<State> State::make(kui::App& app) {
    return app.new_entity_with(State{});
}

void State::invert_palette(kui::Context<State>& cx) {
    palette_inverted = !palette_inverted;
    cx.notify();
}

// The first test settles the other modes without looking at the channel: with best_sectors chosen
// and no channel, the dialog is ready.
bool State::is_ready() const {
    return color_mode != TrackMapColorMode::channel || channel_passes_check(channel);
}

kui::AnyElement State::render(kui::Window& window, kui::Context<State>& cx) {
    kui::App& app = cx.app();
    // The callbacks below outlive this draw, so they hold the dialog weakly and do not keep it
    // alive after it is closed.
    const kui::WeakEntity<State> dialog = cx.weak_entity();
    // Every select is made on every draw, so their states exist from the first one on.
    auto mode_select =
        OptionSelect<TrackMapColorMode>{
            .id = "add-track-map-color-mode",
            .options = titled({TrackMapColorMode::lap_colors, TrackMapColorMode::channel,
                               TrackMapColorMode::best_sectors}),
            .selected = color_mode,
            .on_change = dialog_field_setter(dialog, &State::color_mode),
        }
            .render(window, app);
    auto layout_select =
        OptionSelect<TrackMapChannelLayout>{
            .id = "add-track-map-layout",
            .options =
                titled({TrackMapChannelLayout::multiple, TrackMapChannelLayout::nested,
                        TrackMapChannelLayout::highlighted, TrackMapChannelLayout::reference}),
            .selected = layout,
            .on_change = dialog_field_setter(dialog, &State::layout),
        }
            .render(window, app);
    // The id names the direction, so a flip makes a fresh select showing the new direction.
    auto palette_select =
        OptionSelect<TrackMapPalette>{
            .id = kui::ElementId(kui::SharedString(std::string("add-track-map-palette-") +
                                                   (palette_inverted ? "true" : "false"))),
            .options = palette_options(),
            .selected = palette,
            .on_change = dialog_field_setter(dialog, &State::palette),
            // Each palette is shown by a strip of its colours, in the chosen direction, and
            // its name.
            .title_element = palette_option_titles(palette_order(), palette_inverted),
        }
            .render(window, app);

    // Outside the channel mode the form ends after its first row. The layout and palette selects
    // made above are dropped for this draw, but their fields keep their values for a return to the
    // channel mode.
    auto form = form_column();
    form.child(labelled_row("Color", std::move(mode_select)));
    if (color_mode != TrackMapColorMode::channel)
        return kui::into_any(std::move(form));
    // The inner lambda refers to chosen in this call's frame and moves from it, so it has to run
    // before edit_dialog returns, and once only.
    const auto store = [dialog](ChannelChoice chosen, kui::App& a) {
        edit_dialog(dialog, a, [&](State& s, kui::Context<State>& c) {
            set_dialog_field(s, &State::channel, std::move(chosen), c);
        });
    };
    form.child(labelled_row("Channel", channel_picker(prefix, channel, store, window, app)));
    form.child(labelled_row("Lap Layout", std::move(layout_select)));
    // The switch's own new value is ignored: the click flips the stored field, and the next draw
    // sets the switch from it.
    auto invert = orsolt::ui::Switch("add-track-map-invert-palette")
                      .checked(palette_inverted)
                      .on_click([dialog](bool, kui::Window&, kui::App& a) {
                          edit_dialog(dialog, a, [](State& s, kui::Context<State>& c) {
                              s.invert_palette(c);
                          });
                      })
                      .render(window, app);
    // The select takes the free width, and its zero minimum width lets it shrink below its content
    // so that the switch keeps its place in the row. The gap is given in rems, 4 / 14 or about
    // 0.29, which makes 4 pixels at a root font size of 14 and grows with it.
    auto palette_row = kui::div();
    palette_row.flex()
        .flex_row()
        .items_center()
        .w_full()
        .gap(kui::rems(palette_gap_px / 14))
        .child(kui::div().flex_1().min_w(kui::px(0)).child(std::move(palette_select)))
        .child(std::move(invert));
    form.child(labelled_row("Palette", kui::into_any(std::move(palette_row))));
    // When no fields come back for the channel, the form ends with the palette row.
    if (auto args = channel_argument_fields(
            prefix, channel, channel_input_binder(dialog, &State::channel), window, app))
        form.child(std::move(*args));
    return kui::into_any(std::move(form));
}

}  // namespace kelvanor::desk
