// Samples of the kit's small controls: the button icon (still or turning while busy), the button
// colour looks, the spinner and the progress bars, the popover and the sheet.
#include "gallery/gallery_parts.hpp"
#include "gallery/gallery_samples.hpp"
#include "orsolt-ui/button/button_icon.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/progress/progress.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/sheet/sheet.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"

#include "ui-framework/text_element.hpp"

#include <array>

namespace orsolt::ui {

namespace {

using design::ButtonKind;
using design::ButtonState;
using design::TypeRole;

constexpr float icon_button_px = 32;
constexpr float look_padding_px = 12;
constexpr float popover_padding_px = 12;
constexpr float popover_width_px = 220;
constexpr float popover_height_px = 96;

struct ButtonLook {
    const char* id;
    const char* label;
    ButtonKind kind;
    ButtonState state;
};

// The button colours of the design tokens for each kind and state, drawn as plain tiles.
kui::Div button_look(const ButtonLook& look) {
    design::ButtonVariant variant{look.kind};
    auto colors = design::button_colors(variant, look.state, false);
    kui::Div tile = design::apply_type_spec(kui::div(), TypeRole::L1);
    tile.id(look.id)
        .flex()
        .items_center()
        .h(kui::rems(design::design_geometry("icon_tile")))
        .px(kui::px(look_padding_px))
        .rounded(kui::rems(design::design_geometry("radius")))
        .border_1()
        .bg(colors.background)
        .border_color(colors.border)
        .text_color(colors.foreground)
        .child(kui::text(look.label));
    return tile;
}

kui::Div button_looks_row() {
    const std::array<ButtonLook, 7> looks{{
        {"look-primary", "Primary", ButtonKind::primary, ButtonState::normal},
        {"look-primary-hover", "Primary hover", ButtonKind::primary, ButtonState::hover},
        {"look-primary-pressed", "Primary pressed", ButtonKind::primary, ButtonState::pressed},
        {"look-secondary", "Secondary", ButtonKind::secondary, ButtonState::normal},
        {"look-secondary-hover", "Secondary hover", ButtonKind::secondary, ButtonState::hover},
        {"look-tertiary", "Tertiary", ButtonKind::tertiary, ButtonState::normal},
        {"look-destructive", "Destructive", ButtonKind::destructive, ButtonState::normal},
    }};
    kui::Div row = gallery_row();
    for (const ButtonLook& look : looks)
        row.child(button_look(look));
    return row;
}

// A 32 px tile in the colours of `kind` holding a button icon; clicks and Enter run `on_click`.
kui::Div icon_tile(const char* id, ButtonKind kind, ButtonIcon icon, kui::ClickHandler on_click,
                   const kui::FocusHandle& focus, kui::Window& window, kui::App& app) {
    design::ButtonVariant variant{kind};
    auto colors = design::button_colors(variant, ButtonState::normal, false);
    kui::Div tile = kui::div();
    tile.id(id)
        .relative_position()
        .flex()
        .items_center()
        .justify_center()
        .w(kui::px(icon_button_px))
        .h(kui::px(icon_button_px))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(colors.background)
        .text_color(colors.foreground)
        .cursor_pointer()
        .track_focus(focus)
        .on_click(std::move(on_click))
        .child(std::move(icon));
    tile = button_pressed(button_hover(std::move(tile), variant, false), variant, false);
    return with_focus_ring(std::move(tile), focus.is_focused(window), 0, window, app);
}

ButtonIcon still_icon(const char* path, SizeStep size) {
    ButtonIcon icon;
    icon.icon = Icon(kui::SharedString(path));
    icon.size = size;
    return icon;
}

GallerySampleRenderer button_icons_sample(kui::Window&, kui::App& app) {
    // The busy sample turns its loader until clicked again.
    auto busy = app.new_entity_with(true);
    std::array<kui::FocusHandle, 4> focus{gallery_tab_stop(), gallery_tab_stop(),
                                          gallery_tab_stop(), gallery_tab_stop()};
    return [busy, focus](Gallery&, kui::Window& window, kui::Context<Gallery>& cx) {
        kui::App& a = cx.app();
        auto nothing = [](const kui::ClickEvent&, kui::Window&, kui::App&) {};
        ButtonIcon loading = still_icon("icons/figma-plus.svg", SizeStep::medium());
        loading.loading = a.read(busy);
        auto toggle = [busy](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
            app.update(busy, [](bool& on, kui::Context<bool>&) { on = !on; });
            w.refresh();
        };
        kui::Div row = gallery_row();
        row.child(gallery_sample("Icon", kui::into_any(icon_tile(
                                             "icon", ButtonKind::icon,
                                             still_icon("icons/figma-plus.svg", SizeStep::medium()),
                                             nothing, focus[0], window, a))))
            .child(gallery_sample(
                "Compact icon",
                kui::into_any(icon_tile("icon-compact", ButtonKind::icon,
                                        still_icon("icons/figma-settings.svg", SizeStep::small()),
                                        nothing, focus[1], window, a))))
            .child(gallery_sample(
                "Active tool",
                kui::into_any(icon_tile("icon-active", ButtonKind::active_tool,
                                        still_icon("icons/figma-settings.svg", SizeStep::medium()),
                                        nothing, focus[2], window, a))))
            .child(gallery_sample(
                a.read(busy) ? "Busy (click to stop)" : "Idle (click to start)",
                kui::into_any(icon_tile("button-loading", ButtonKind::primary, std::move(loading),
                                        toggle, focus[3], window, a))));
        kui::Div both = kui::div();
        both.flex().flex_col().gap(kui::px(8)).child(button_looks_row()).child(std::move(row));
        return kui::into_any(std::move(both));
    };
}

// A slider in a box of its own width.
kui::Div slider_box(const kui::Entity<SliderState>& state, float width, kui::Window& window,
                    kui::App& app) {
    kui::Div box = kui::div();
    box.w(kui::px(width)).child(Slider(state).render(window, app));
    return box;
}

// Three sliders over 0 to 100 in steps of 1 (one value, a range, one value in a narrower box),
// then the spinner and the two progress bars.
GallerySampleRenderer sliders_and_progress_sample(kui::Window&, kui::App& app) {
    auto one = [&app] {
        return app.new_entity_with(
            SliderState{}.min(0).max(100).step(1).default_value(SliderValue::single(42)));
    };
    kui::Entity<SliderState> slider_a = one();
    kui::Entity<SliderState> slider_b = app.new_entity_with(
        SliderState{}.min(0).max(100).step(1).default_value(SliderValue::range(20, 80)));
    kui::Entity<SliderState> slider_c = one();
    return [slider_a, slider_b, slider_c](Gallery&, kui::Window& window,
                                          kui::Context<Gallery>& cx) {
        kui::App& a = cx.app();
        kui::Div sliders = gallery_row();
        sliders.child(slider_box(slider_a, 260, window, a))
            .child(slider_box(slider_b, 260, window, a))
            .child(slider_box(slider_c, 180, window, a));
        kui::Div progress = gallery_row();
        progress.child(Spinner{})
            .child(gallery_sample("Transfer (42%)",
                                  kui::into_any(Progress::make("gallery-progress").value(42))))
            .child(gallery_sample(
                "Loading",
                kui::into_any(Progress::make("gallery-progress-loading").loading(true).value(0))));
        kui::Div both = kui::div();
        both.flex().flex_col().gap(kui::px(8)).child(std::move(sliders)).child(std::move(progress));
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
            .flex()
            .flex_col()
            .gap(kui::px(4))
            .p(kui::px(popover_padding_px))
            .on_key_down(
                [state = popover](const kui::KeyDownEvent& e, kui::Window& w, kui::App& a) {
                    if (e.keystroke.key != "escape" || e.keystroke.modifiers.any())
                        return;
                    a.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
                        s.dismiss(w, cx);
                    });
                    w.stop_propagation();
                })
            .child(gallery_role_text("Popover", TypeRole::L1))
            .child(
                gallery_role_text("Outside click and Escape dismiss this surface.", TypeRole::T2));
        return kui::into_any(std::move(body));
    }
};

Sheet gallery_lap_notes_sheet(Sheet sheet) {
    kui::Div body = kui::div();
    body.flex()
        .flex_col()
        .gap(kui::px(8))
        .child(gallery_role_text("Track conditions were dry.", TypeRole::T1))
        .child(gallery_role_text("Brake balance changed for the final run.", TypeRole::T1));
    return std::move(sheet)
        .title(gallery_role_text("Session notes", TypeRole::H2))
        .child(std::move(body));
}

// The surface's own size: it does not grow to the note inside it.
kui::StyleRefinement popover_surface_size() {
    kui::Div sized = kui::div();
    sized.w(kui::px(popover_width_px)).h(kui::px(popover_height_px));
    return sized.style();
}

// The popover sample. Built when the element tree is drawn, where the popover finds its own
// state, so that Enter or Space on the focused trigger opens and closes the very popover a click
// does.
struct KeyedPopover {
    kui::FocusHandle focus;
    kui::AnyElement render(kui::Window& window, kui::App& app) && {
        const kui::SharedString id("gallery-popover");
        kui::Entity<PopoverState> state = Popover::state(id, window, app);
        kui::Div trigger = gallery_trigger("gallery-popover-trigger", "Show popover", nullptr,
                                           focus, &window, &app);
        trigger.on_key_down([state](const kui::KeyDownEvent& e, kui::Window& w, kui::App& a) {
            if (e.keystroke.modifiers.any() ||
                (e.keystroke.key != "enter" && e.keystroke.key != "space"))
                return;
            a.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
                s.toggle_open(w, cx);
            });
            w.stop_propagation();
        });
        return std::move(Popover(id)
                             .trigger(kui::into_any(std::move(trigger)))
                             .style(popover_surface_size())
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
    kui::FocusHandle popover_focus = gallery_tab_stop();
    kui::FocusHandle sheet_focus = gallery_tab_stop();
    return [popover_focus, sheet_focus](Gallery&, kui::Window& window, kui::Context<Gallery>& cx) {
        kui::App& app = cx.app();
        auto open_sheet = [](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            Root::update(w, a, [](Root& root, kui::Window& rw, kui::Context<Root>& rcx) {
                root.open_sheet([](Sheet s, kui::Window&,
                                   kui::App&) { return gallery_lap_notes_sheet(std::move(s)); },
                                SheetPlacement::Right, rw, rcx);
            });
        };
        kui::Div row = gallery_row();
        row.child(gallery_sample("Popover", kui::into_any(KeyedPopover{popover_focus})))
            .child(gallery_sample(
                "Sheet", kui::into_any(kui::div().flex().flex_row().child(gallery_trigger(
                             "sheet", "Session notes", open_sheet, sheet_focus, &window, &app)))));
        return kui::into_any(std::move(row));
    };
}

}  // namespace

void add_control_gallery_samples(kui::App& app) {
    add_gallery_sample(app, GallerySection::buttons, button_icons_sample);
    add_gallery_sample(app, GallerySection::sliders_and_progress, sliders_and_progress_sample);
    add_gallery_sample(app, GallerySection::menus_and_floating_controls, floating_sample);
}

}  // namespace orsolt::ui
