// Samples of the kit's small controls: the text buttons in their looks and states, the icon
// buttons and the loading button, the sliders, the spinner and the progress bars, and the
// popover.
#include "gallery/gallery_samples.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/progress/progress.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

using design::ButtonKind;

// 14ths of the root size (32 px is 32/14 rem), so that they scale with it.
constexpr float icon_button_rems = 32.f / 14;
constexpr float control_rows_gap_rems = 8.f / 14;
constexpr float wide_slider_rems = 260.f / 14;
constexpr float narrow_slider_rems = 180.f / 14;

// A look of the custom variant: the given fill, the theme's text colour, and no change on hover
// or press, so that a state can be shown still.
design::ButtonVariant still_look(const char* fill, kui::App& app) {
    design::CustomButtonColors colors;
    colors.background = design::design_color(fill);
    colors.foreground = Theme::global(app).colors.values[theme_entry::foreground];
    colors.hover_background = kui::Hsla{0, 0, 0, 0};
    colors.pressed_background = kui::Hsla{0, 0, 0, 0};
    return {ButtonKind::custom, colors};
}

kui::Div text_buttons_row(kui::Window& window, kui::App& app) {
    struct TextButton {
        const char* id;
        const char* label;
        design::ButtonVariant variant;
        bool selected = false;
        bool disabled = false;
    };
    const TextButton buttons[] = {
        {"primary", "Primary", {ButtonKind::primary, {}}},
        {"primary-hover", "Primary hover", still_look("primary_hover", app)},
        {"primary-pressed", "Primary pressed", {ButtonKind::primary, {}}, true},
        {"secondary", "Secondary", {ButtonKind::secondary, {}}},
        {"secondary-hover", "Secondary hover", still_look("hover", app)},
        {"secondary-selected", "Secondary selected", {ButtonKind::secondary, {}}, true},
        {"disabled", "Disabled", {ButtonKind::icon, {}}, false, true},
        {"tertiary", "Tertiary", {ButtonKind::tertiary, {}}},
    };
    kui::Div row = gallery_row();
    for (const TextButton& b : buttons)
        row.child(Button(b.id)
                      .label(b.label)
                      .variant(b.variant)
                      .selected(b.selected)
                      .disabled(b.disabled)
                      .render(window, app));
    return row;
}

kui::Div icon_buttons_row(kui::Window& window, kui::App& app) {
    struct IconButton {
        const char* id;
        kui::SharedString icon;
        ButtonKind kind;
        const char* tooltip;
        bool selected = false;
        bool disabled = false;
        bool compact = false;
    };
    constexpr IconName::Value plus = IconName::figma_plus;
    constexpr IconName::Value settings = IconName::figma_settings;
    const IconButton buttons[] = {
        {"icon", IconName::path(plus), ButtonKind::icon, "Standard icon action"},
        {"icon-compact", IconName::path(settings), ButtonKind::icon, "Compact icon action", false,
         false, true},
        {"icon-selected", IconName::path(settings), ButtonKind::secondary, "Selected icon", true},
        {"icon-active", IconName::path(settings), ButtonKind::active_tool, "Active tool"},
        {"icon-selected-tool", IconName::path(settings), ButtonKind::selected_tool, "Selected tool",
         true},
        {"icon-transparent", IconName::path(plus), ButtonKind::transparent_icon,
         "Transparent icon action"},
        {"icon-disabled", IconName::path(plus), ButtonKind::icon, nullptr, false, true},
    };
    kui::Div row = gallery_row();
    for (const IconButton& b : buttons) {
        Button button = Button(b.id)
                            .icon(b.icon)
                            .variant({b.kind, {}})
                            .selected(b.selected)
                            .disabled(b.disabled);
        if (b.compact) {
            button = std::move(button).size(SizeStep::small());
        } else {
            kui::StyleRefinement square;
            square.w(kui::rems(icon_button_rems)).h(kui::rems(icon_button_rems));
            button = std::move(button).style(std::move(square));
        }
        if (b.tooltip)
            button = std::move(button).tooltip(b.tooltip);
        row.child(std::move(button).render(window, app));
    }
    row.child(Button("button-loading")
                  .label("Loading")
                  .variant({ButtonKind::primary, {}})
                  .loading(true)
                  .render(window, app));
    return row;
}

GallerySampleRenderer buttons_sample(kui::Window&, kui::App&) {
    return [](Gallery&, kui::Window& window, kui::Context<Gallery>& cx) {
        kui::Div both = kui::div();
        both.flex()
            .flex_col()
            .gap(kui::rems(control_rows_gap_rems))
            .child(text_buttons_row(window, cx.app()))
            .child(icon_buttons_row(window, cx.app()));
        return kui::into_any(std::move(both));
    };
}

// A slider in a box of its own width.
kui::Div slider_box(const kui::Entity<SliderState>& state, float width_rems, kui::Window& window,
                    kui::App& app) {
    kui::Div box = kui::div();
    box.w(kui::rems(width_rems)).child(Slider(state).render(window, app));
    return box;
}

// The gallery's three sliders (one value, the range, the second value in a narrower box), then
// the spinner and the two progress bars.
GallerySampleRenderer sliders_and_progress_sample(kui::Window&, kui::App&) {
    return [](Gallery& gallery, kui::Window& window, kui::Context<Gallery>& cx) {
        kui::App& a = cx.app();
        kui::Div sliders = gallery_row();
        sliders.child(slider_box(gallery.slider, wide_slider_rems, window, a))
            .child(slider_box(gallery.range_slider, wide_slider_rems, window, a))
            .child(slider_box(gallery.second_slider, narrow_slider_rems, window, a));
        kui::Div progress = gallery_row();
        progress.child(Spinner{})
            .child(gallery_sample("Transfer (42%)",
                                  kui::into_any(Progress::make("gallery-progress").value(42))))
            .child(gallery_sample(
                "Loading",
                kui::into_any(Progress::make("gallery-progress-loading").loading(true).value(0))));
        kui::Div both = kui::div();
        both.flex()
            .flex_col()
            .gap(kui::rems(control_rows_gap_rems))
            .child(std::move(sliders))
            .child(std::move(progress));
        return kui::into_any(std::move(both));
    };
}

// The popover's content: a small titled panel. It takes the keyboard while the popover is open, and
// Escape closes the popover, handing focus back to the trigger.
struct PopoverNote {
    kui::Entity<PopoverState> popover;
    kui::FocusHandle focus;
    kui::AnyElement render(kui::Window&, kui::Context<PopoverNote>&) {
        kui::Div body = kui::div();
        body.track_focus(focus)
            .on_key_down(
                [state = popover](const kui::KeyDownEvent& e, kui::Window& w, kui::App& a) {
                    if (e.keystroke.key != "escape" || e.keystroke.modifiers.any())
                        return;
                    a.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
                        s.dismiss(w, cx);
                    });
                    w.stop_propagation();
                })
            .child(dialog_heading("Popover", "Outside click and Escape dismiss this surface."));
        return kui::into_any(std::move(body));
    }
};

// The popover sample. Built when the element tree is drawn, where the popover finds its own
// state, so that Enter or Space on the focused trigger opens and closes the very popover a click
// does.
struct KeyedPopover {
    kui::AnyElement render(kui::Window& window, kui::App& app) && {
        const kui::SharedString id("gallery-popover");
        kui::Entity<PopoverState> state = Popover::state(id, window, app);
        // Drawn each frame, so that it is selected while its surface is shown. The button has no
        // click handler of its own: the popover's press on it opens and closes the surface.
        auto trigger = [state, w = &window, a = &app](bool open) {
            kui::Div button = Button("popover")
                                  .label("Popover")
                                  .variant({ButtonKind::secondary, {}})
                                  .selected(open)
                                  .render(*w, *a);
            button.on_key_down(
                [state](const kui::KeyDownEvent& e, kui::Window& win, kui::App& app) {
                    if (e.keystroke.modifiers.any() ||
                        (e.keystroke.key != "enter" && e.keystroke.key != "space"))
                        return;
                    app.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
                        s.toggle_open(win, cx);
                    });
                    win.stop_propagation();
                });
            return kui::into_any(std::move(button));
        };
        return std::move(Popover(id)
                             .trigger(PopoverTriggerBuilder(std::move(trigger)))
                             .content([state](kui::Window&, kui::App& a) {
                                 kui::FocusHandle focus;
                                 return PopoverContent{
                                     kui::to_any_view(a.new_entity_with(PopoverNote{state, focus})),
                                     focus};
                             }))
            .render(window, app);
    }
};

GallerySampleRenderer floating_sample(kui::Window&, kui::App&) {
    return [](Gallery&, kui::Window&, kui::Context<Gallery>&) {
        kui::Div row = gallery_row();
        row.child(KeyedPopover{});
        return kui::into_any(std::move(row));
    };
}

}  // namespace

void add_control_gallery_samples(kui::App& app) {
    add_gallery_sample(app, GallerySection::buttons, buttons_sample);
    add_gallery_sample(app, GallerySection::sliders_and_progress, sliders_and_progress_sample);
    add_gallery_sample(app, GallerySection::menus_and_floating_controls, floating_sample);
}

}  // namespace orsolt::ui
