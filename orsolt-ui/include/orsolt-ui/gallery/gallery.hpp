#pragma once
// The design gallery: the kit's own window that shows its components with the design tokens
// applied, section by section, on sample data of the telemetry domain. It holds the state of
// every interactive sample and builds its sections from them at every render.
//
// Samples whose components live in other modules of the kit join through the gallery's sample
// registry: a factory, run once when a gallery is made, creates the sample's state in the window
// and returns the renderer that draws the sample into its section.

#include "orsolt-ui/combobox/combobox_state.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/select/select_state.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "orsolt-ui/time/calendar.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window_options.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

inline constexpr std::string_view gallery_window_title = "Orsolt Design Gallery";

// The sections in the order the gallery shows them.
enum class GallerySection : std::uint8_t {
    header,
    buttons,
    fields,
    selection_controls,
    sliders_and_progress,
    menus_and_floating_controls,
    calendar,  // the first panel of the row beside the typography panel
    lap_colors,
    lua_editor,
};
inline constexpr std::size_t gallery_section_count = 9;
std::string_view gallery_section_title(GallerySection section);

class Gallery;
using GallerySampleRenderer =
    std::function<kui::AnyElement(Gallery&, kui::Window&, kui::Context<Gallery>&)>;
using GallerySampleFactory = std::function<GallerySampleRenderer(kui::Window&, kui::App&)>;

// The samples other modules add, in the order they were added.
struct GallerySampleRegistry {
    struct Entry {
        GallerySection section;
        GallerySampleFactory make;
    };
    std::vector<Entry> entries;
};

// Adds a sample to a section of every gallery made from now on.
void add_gallery_sample(kui::App& app, GallerySection section, GallerySampleFactory make);
// Adds the samples of the kit's components that live outside the gallery module; the gallery's
// launcher calls it once before opening the window.
void add_kit_gallery_samples(kui::App& app);

// The channel names the select samples offer.
std::vector<kui::SharedString> gallery_channel_names();

// The Lua script the code editor sample opens with.
inline constexpr std::string_view gallery_lua_sample =
    "-- Derived speed channel\n"
    "local scale = 3.6\n"
    "\n"
    "function convert(speed)\n"
    "  return speed * scale\n"
    "end\n"
    "\n"
    "return convert(42)";
inline constexpr std::string_view gallery_notes_sample =
    "Session notes\nTrack conditions were dry.\nBrake balance changed for the final run.";

// An input state with the given text and placeholder (empty for none).
kui::Entity<InputState> gallery_text_input(std::string value, std::string placeholder,
                                           kui::Window& window, kui::App& app);

// The text inputs, the sliders and the calendar the samples show, made together before the
// gallery.
struct GalleryInputs {
    kui::Entity<InputState> name_input;
    kui::Entity<InputState> unavailable_input;
    kui::Entity<InputState> numeric_text_input;
    kui::Entity<InputState> notes_input;
    kui::Entity<InputState> number_input;
    kui::Entity<InputState> lua_editor;
    kui::Entity<SliderState> slider;
    kui::Entity<SliderState> second_slider;
    kui::Entity<SliderState> range_slider;
    kui::Entity<CalendarState> calendar;
};

class Gallery {
  public:
    // The gallery redraws when the validation field takes the focus.
    std::vector<kui::Subscription> subscriptions;
    kui::Entity<InputState> name_input;
    kui::Entity<InputState> unavailable_input;
    kui::Entity<InputState> numeric_text_input;
    kui::Entity<InputState> notes_input;
    kui::Entity<InputState> number_input;
    kui::Entity<SelectState> select;
    kui::Entity<SelectState> searchable_select;
    // Multi-selection comboboxes over the six channel names: an enabled one and a disabled one.
    kui::Entity<ComboboxState> channels_combobox;
    kui::Entity<ComboboxState> disabled_combobox;
    kui::Entity<InputState> lua_editor;
    // Over 0 to 100 in steps of 1: two at 42, and one over the range 20 to 80.
    kui::Entity<SliderState> slider;
    kui::Entity<SliderState> second_slider;
    kui::Entity<SliderState> range_slider;
    kui::Entity<CalendarState> calendar;
    // Shown and set by the interactive checkbox, switch and radio samples.
    bool checkbox_checked = true;
    bool switch_on = true;
    bool radio_selected = true;

    static Gallery make(kui::Window& window, kui::Context<Gallery>& cx);

    // One scrolling column of the sections in their fixed order.
    kui::AnyElement render(kui::Window& window, kui::Context<Gallery>& cx);

    // A titled panel; the caller appends the section's samples.
    static kui::Div render_section(std::string_view title);
    // One section as the gallery shows it; empty when it has nothing to show.
    kui::AnyElement section(GallerySection which, kui::Window& window, kui::Context<Gallery>& cx);

  private:
    Gallery(GalleryInputs inputs, kui::Entity<SelectState> plain,
            kui::Entity<SelectState> searchable, kui::Entity<ComboboxState> channels,
            kui::Entity<ComboboxState> disabled_channels)
        : name_input(std::move(inputs.name_input)),
          unavailable_input(std::move(inputs.unavailable_input)),
          numeric_text_input(std::move(inputs.numeric_text_input)),
          notes_input(std::move(inputs.notes_input)),
          number_input(std::move(inputs.number_input)),
          select(std::move(plain)),
          searchable_select(std::move(searchable)),
          channels_combobox(std::move(channels)),
          disabled_combobox(std::move(disabled_channels)),
          lua_editor(std::move(inputs.lua_editor)),
          slider(std::move(inputs.slider)),
          second_slider(std::move(inputs.second_slider)),
          range_slider(std::move(inputs.range_slider)),
          calendar(std::move(inputs.calendar)) {}

    struct AddedSample {
        GallerySection section;
        GallerySampleRenderer render;
    };
    std::vector<AddedSample> added_samples_;
};

// A captioned sample, 260 px wide at most at the 14 px root size.
kui::Div gallery_sample(kui::SharedString caption, kui::AnyElement element);
// A labelled field of a fixed width (`width_px` at the 14 px root size, scaled with the root
// size): the label above in the support colour, the control below.
kui::Div gallery_field(kui::SharedString label, float width_px, kui::AnyElement control);
// A row of samples, 8 px apart at the 14 px root size.
kui::Div gallery_row();

// The gallery window's size in root sizes: 1180 x 900 px at the 14 px root size.
inline constexpr float gallery_width_rems = 590.0F / 7.0F;
inline constexpr float gallery_height_rems = 450.0F / 7.0F;

// A normal window of the gallery's size at the root size, centred on the primary display, or at
// the origin when no display is known.
kui::WindowOptions design_gallery_window_options(float root_size_px,
                                                 const std::optional<kui::Bounds>& primary_display);

// Opens a window titled "Orsolt Design Gallery" whose root shows a Gallery, sized and placed by
// design_gallery_window_options at the theme's root size.
std::expected<kui::WindowHandle, kui::UiError> open_design_gallery(kui::App& app);

}  // namespace orsolt::ui
