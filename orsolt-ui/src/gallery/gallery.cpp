/*
 * Builds the design gallery: a scrolling column of sections that show the kit's controls, in a
 * window of its own. open_design_gallery sizes and opens the window, Gallery::make creates the
 * state entities once, and render draws the sections from them on each pass. Samples from
 * elsewhere come in through an app-wide registry, which make reads a single time, so they have to
 * be added before the gallery is made. The free layout helpers keep captions, widths and gaps
 * alike across the sections.
 */
#include "orsolt-ui/gallery/gallery.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window_options.hpp"

#include <array>

namespace orsolt::ui {

namespace {

// The gallery's sizes are 14ths of the root size (n/14 rem is n px at the 14 px root), so the
// scale buttons scale them with the controls.
constexpr float root_gap_rems = 8.f / 14;
constexpr float section_gap_rems = 8.f / 14;
constexpr float section_padding_rems = 16.f / 14;
constexpr float section_radius_rems = 8.f / 14;
// About 18.6 rem: 260 px at a 14 px root and about 297 px at 16.
constexpr float sample_width_rems = 260.f / 14;
constexpr float sample_gap_rems = 4.f / 14;
constexpr float row_gap_rems = 8.f / 14;

// Indexed by the value of GallerySection, so the titles must stand in the order of the
// enumerators. A surplus title fails to compile, but a missing one would leave an empty string at
// the end.
constexpr std::array<std::string_view, gallery_section_count> section_titles = {
    "Orsolt design system",
    "Buttons",
    "Fields",
    "Selection controls",
    "Sliders and progress",
    "Menus and floating controls",
    "Calendar",
    "Lap colors",
    "Lua editor",
};

}  // namespace

// at() checks the range, so a value outside the enum's sections throws std::out_of_range instead
// of reading past the array.
std::string_view gallery_section_title(GallerySection section) {
    return section_titles.at(static_cast<std::size_t>(section));
}

// The first call creates the registry, so callers need no setup. The factory is only stored here
// and runs in Gallery::make; a gallery that already exists does not pick up later additions.
void add_gallery_sample(kui::App& app, GallerySection section, GallerySampleFactory make) {
    if (!app.has_global<GallerySampleRegistry>())
        app.set_global(GallerySampleRegistry{});
    app.global_mut<GallerySampleRegistry>().entries.push_back({section, std::move(make)});
}

std::vector<kui::SharedString> gallery_channel_names() {
    return {"Speed",       "Throttle", "Brake", "Steering", "Left-front suspension displacement",
            "Engine speed"};
}

// The callback moves both strings into the new state, so it is good for a single run.
kui::Entity<InputState> gallery_text_input(std::string value, std::string placeholder,
                                           kui::Window& window, kui::App& app) {
    return app.new_entity<InputState>([&](kui::Context<InputState>& c) {
        return InputState::make(window, c)
            .placeholder(std::move(placeholder))
            .default_value(std::move(value));
    });
}

namespace {

// Creates the state behind the gallery's editable controls once, outside render, so that typed
// text and slider positions survive a redraw.
GalleryInputs make_gallery_inputs(kui::Window& window, kui::App& app) {
    auto numeric = gallery_text_input("ten", "", window, app);
    auto name = gallery_text_input("Orsolt Telemetry", "Enter a name", window, app);
    auto unavailable = gallery_text_input("Unavailable", "", window, app);
    auto notes = app.new_entity<InputState>([&](kui::Context<InputState>& c) {
        // Ctrl+F opens the search in the field, as its label says.
        InputState state = InputState::make(window, c).multi_line(3, 3, 6).searchable(true);
        // Long notes wrap at the field's width rather than scroll sideways.
        state.mode.soft_wrap = true;
        return std::move(state).default_value(std::string(gallery_notes_sample));
    });
    auto number = app.new_entity<InputState>([&](kui::Context<InputState>& c) {
        return InputState::make(window, c).default_value("123.4").min_value(0).max_value(9999);
    });
    auto lua = app.new_entity<InputState>([&](kui::Context<InputState>& c) {
        return InputState::make(window, c).code_editor("lua").default_value(
            std::string(gallery_lua_sample));
    });
    // Each call makes a separate entity from 0 to 100 in steps of 1. The first two sliders both
    // start at 42 but move independently.
    auto slider = [&app](SliderValue value) {
        return app.new_entity_with(SliderState{}.min(0).max(100).step(1).default_value(value));
    };
    auto first_slider = slider(SliderValue::single(42));
    auto second_slider = slider(SliderValue::single(42));
    auto range_slider = slider(SliderValue::range(20, 80));
    auto calendar = app.new_entity<CalendarState>(
        [](kui::Context<CalendarState>& c) { return CalendarState::make(c); });
    // Designated initialisers have to follow the declaration order of GalleryInputs, whatever
    // order the locals were created in. A new field must be placed here to match.
    return {.name_input = std::move(name),
            .unavailable_input = std::move(unavailable),
            .numeric_text_input = std::move(numeric),
            .notes_input = std::move(notes),
            .number_input = std::move(number),
            .lua_editor = std::move(lua),
            .slider = std::move(first_slider),
            .second_slider = std::move(second_slider),
            .range_slider = std::move(range_slider),
            .calendar = std::move(calendar)};
}

}  // namespace

// The order of steps matters: the subscription needs the numeric input's entity, so it is made
// before the inputs are moved into the gallery.
Gallery Gallery::make(kui::Window& window, kui::Context<Gallery>& cx) {
    GalleryInputs inputs = make_gallery_inputs(window, cx.app());
    // The verdict under the validation field follows each edit of its text.
    kui::Subscription change_redraw = cx.template subscribe_in<InputEvent>(
        inputs.numeric_text_input, window,
        [](Gallery&, const kui::Entity<InputState>&, const InputEvent& event, kui::Window&,
           kui::Context<Gallery>& c) {
            // Other input events are ignored, so they cause no redraw from here.
            if (event.kind == InputEvent::Kind::change)
                c.notify();
        });
    auto select = cx.app().new_entity<SelectState>([&](kui::Context<SelectState>& c) {
        return SelectState::make({"Speed", "Throttle", "Brake"}, IndexPath{}, window, c);
    });
    auto searchable = cx.app().new_entity<SelectState>([&](kui::Context<SelectState>& c) {
        // std::nullopt means no channel is chosen at the start, while the plain select above
        // begins with an index.
        SelectState state = SelectState::make(gallery_channel_names(), std::nullopt, window, c);
        state.searchable = true;
        return state;
    });
    // Makes a searchable combobox with several choices over the shared channel names, preset to
    // the given rows.
    auto channels = [&](std::vector<IndexPath> chosen) {
        return cx.app().new_entity<ComboboxState>([&](ComboboxState::Cx& c) {
            ComboboxState state =
                ComboboxState::make(gallery_channel_names(), std::move(chosen), window, c);
            state.multiple = true;
            state.searchable = true;
            return state;
        });
    };
    auto row = [](std::uint64_t n) { return IndexPath{.row = n}; };
    // Rows index gallery_channel_names from zero: 0, 1 and 4 preset Speed, Throttle and the long
    // suspension name, while 0 and 2 preset Speed and Brake. Reordering the names changes these
    // presets.
    Gallery gallery(std::move(inputs), std::move(select), std::move(searchable),
                    channels({row(0), row(1), row(4)}), channels({row(0), row(2)}));
    // The gallery did not exist yet when the subscription was made, so a local held it until now.
    gallery.subscriptions.push_back(std::move(change_redraw));
    if (cx.app().has_global<GallerySampleRegistry>()) {
        // Copied first: a factory may itself register with the app.
        auto entries = cx.app().global<GallerySampleRegistry>().entries;
        for (const auto& entry : entries)
            gallery.added_samples_.push_back({entry.section, entry.make(window, cx.app())});
    }
    return gallery;
}

// The title goes in as the first child, so whatever the caller adds to the returned panel lands
// below it.
kui::Div Gallery::render_section(std::string_view title) {
    auto panel = kui::div();
    panel.flex()
        .flex_col()
        .gap(kui::rems(section_gap_rems))
        .p(kui::rems(section_padding_rems))
        .bg(design::design_color("panel"))
        .rounded(kui::rems(section_radius_rems))
        .child(design::apply_type_spec(kui::div().child(kui::text(kui::SharedString(title))),
                                       design::TypeRole::H2));
    return panel;
}

// A caption above one element. The width is fixed in rems but capped at the parent's full width,
// so a sample shrinks in a narrow window instead of overflowing.
kui::Div gallery_sample(kui::SharedString caption, kui::AnyElement element) {
    auto sample = kui::div();
    sample.flex()
        .flex_col()
        .w(kui::rems(sample_width_rems))
        .max_w(kui::Length(kui::relative(1)))
        .gap(kui::rems(sample_gap_rems))
        .child(design::apply_type_spec(kui::div()
                                           .text_color(design::design_color("support"))
                                           .child(kui::text(std::move(caption))),
                                       design::TypeRole::L1))
        .child(std::move(element));
    return sample;
}

// Like gallery_sample, but with a width chosen by the caller. width_px is a design pixel count,
// and dividing it by design_px_per_rem turns it into rems, so the field grows with the font scale.
// flex_none holds that width even when the row is short of room.
kui::Div gallery_field(kui::SharedString label, float width_px, kui::AnyElement control) {
    auto field = kui::div();
    field.flex()
        .flex_col()
        .flex_none()
        .w(kui::rems(width_px / design::design_px_per_rem))
        .gap(kui::rems(sample_gap_rems))
        .child(design::apply_type_spec(kui::div()
                                           .text_color(design::design_color("support"))
                                           .child(kui::text(std::move(label))),
                                       design::TypeRole::L1))
        .child(std::move(control));
    return field;
}

// Items that do not fit move to the next line, so a row stays usable at the larger font scales.
kui::Div gallery_row() {
    auto row = kui::div();
    row.flex().flex_row().flex_wrap().items_center().gap(kui::rems(row_gap_rems));
    return row;
}

kui::AnyElement Gallery::render(kui::Window& window, kui::Context<Gallery>& cx) {
    auto root = kui::div();
    root.id("design-gallery")
        .flex()
        .flex_col()
        .size_full()
        .overflow_y_scroll()
        .p(kui::rems(root_gap_rems))
        .gap(kui::rems(root_gap_rems))
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"));
    // Walks the sections by number, which makes the enum's order the order on screen. It relies on
    // the values running from 0 to gallery_section_count - 1 without gaps.
    for (std::size_t i = 0; i < gallery_section_count; ++i) {
        kui::AnyElement shown = section(static_cast<GallerySection>(i), window, cx);
        // An empty section is left out entirely; added as a child, it would still cost a gap in
        // the column.
        if (!shown.empty())
            root.child(std::move(shown));
    }
    // The window root's sheet, dialogs and notifications float over the column, not in it, so
    // they stay in place while the column scrolls.
    auto window_view = kui::div();
    window_view.relative_position().size_full().child(std::move(root));
    kui::App& app = cx.app();
    // Appended after the scrolling column, as siblings and not children of it.
    Root::append_layers(window_view, window, app);
    return kui::into_any(std::move(window_view));
}

// The size is given in rems, so a larger root size opens a proportionally larger window. With a
// display known, the window is centred on it: 1000 px wide on a centre at x = 960, it starts at
// 460. Without one it opens at the origin, and on a display smaller than the window the position
// can fall outside the display's bounds.
kui::WindowOptions design_gallery_window_options(
    float root_size_px, const std::optional<kui::Bounds>& primary_display) {
    kui::WindowOptions options;
    options.title = kui::SharedString(gallery_window_title);
    options.size = {root_size_px * gallery_width_rems, root_size_px * gallery_height_rems};
    options.position = kui::Point{0, 0};
    if (primary_display) {
        const kui::Point centre = primary_display->center();
        options.position =
            kui::Point{centre.x - options.size.width / 2, centre.y - options.size.height / 2};
    }
    return options;
}

std::expected<kui::WindowHandle, kui::UiError> open_design_gallery(kui::App& app) {
    const auto primary = app.primary_display();
    // Uses the theme's font size at the moment of opening; a later change of scale does not go
    // through these options again.
    const kui::WindowOptions options = design_gallery_window_options(
        Theme::global(app).font_size, primary ? std::optional(primary->bounds) : std::nullopt);
    return app.open_window(options, [](kui::Window& window, kui::App& a) {
        auto gallery = a.new_entity<Gallery>(
            [&](kui::Context<Gallery>& cx) { return Gallery::make(window, cx); });
        // The gallery is wrapped in a Root because its render asks Root for the sheet, dialog and
        // notification layers. A failure to open the window reaches the caller as the UiError of
        // the result.
        return kui::to_any_view(Root::make(kui::to_any_view(gallery), window, a));
    });
}

}  // namespace orsolt::ui
