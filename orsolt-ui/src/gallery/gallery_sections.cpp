// The gallery's sections: each a titled panel of samples, built afresh at every render from the
// gallery's state and from the samples other modules added.
#include "gallery/font_scale_row.hpp"
#include "gallery/gallery_parts.hpp"
#include "gallery/state_samples.hpp"
#include "orsolt-ui/avatar/avatar.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/root/sample_click_handlers.hpp"

#include "ui-framework/text_element.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orsolt::ui {

namespace {

using design::TypeRole;

// Sizes are written in 14ths of a rem: at a root size of 14 px this is 8 px, at 28 px it is 16, so
// the swatches grow with the font scale.
constexpr float swatch_rems = 8.f / 14;
constexpr float lap_item_gap_rems = 8.f / 14;
constexpr float panel_row_gap_rems = 8.f / 14;

// The sheet of type roles that Gallery::section puts beside the calendar panel. It has no section
// of its own, so it is drawn only along with the calendar.
kui::Div typography_panel() {
    struct Sample {
        const char* text;
        TypeRole role;
    };
    // The order here is the order on screen. Each text is set in the role it is paired with, so a
    // further role is shown by adding a row, with no change to the loop.
    const Sample samples[] = {
        {"Heading 1", TypeRole::H1},
        {"Heading 2", TypeRole::H2},
        {"Label 1", TypeRole::L1},
        {"Label 2", TypeRole::L2},
        {"LABEL 3", TypeRole::L3},
        {"Text 1 (Noto Sans)", TypeRole::T1},
        {"Text 2 (Noto Sans)", TypeRole::T2},
        {"Caption", TypeRole::Caption},
        {"01:32.456  123.4 km/h", TypeRole::Number},
        {"0   50   100   150", TypeRole::Axis},
        {"123.4", TypeRole::LargeNumber},
        {"speed * 3.6", TypeRole::Code},
    };
    kui::Div panel = Gallery::render_section("Typography");
    for (const Sample& s : samples)
        panel.child(gallery_role_text(s.text, s.role));
    return panel;
}

// One dot and label for each lap colour of the design tokens, in token order. With an empty list
// the panel keeps its title and an empty row.
kui::Div lap_colors_section() {
    kui::Div panel = Gallery::render_section(gallery_section_title(GallerySection::lap_colors));
    auto row = gallery_row();
    // Copied into a local, so the loop does not depend on how long the token object lives.
    std::vector<kui::Hsla> colors = design::visualization_tokens().lap_colors;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto item = kui::div();
        // The dot is a square whose corner radius is half its side (8/14 and 4/14 rem), which
        // makes it a circle. Labels count from one while the index counts from zero, so colors[0]
        // is "Lap 1".
        item.flex()
            .flex_row()
            .items_center()
            .gap(kui::rems(lap_item_gap_rems))
            .child(kui::div()
                       .flex_none()
                       .w(kui::rems(swatch_rems))
                       .h(kui::rems(swatch_rems))
                       .rounded(kui::rems(swatch_rems / 2))
                       .bg(colors[i]))
            .child(gallery_role_text("Lap " + std::to_string(i + 1), TypeRole::Number));
        row.child(std::move(item));
    }
    panel.child(std::move(row));
    return panel;
}

// The scale buttons, then the hint on what to try under them.
kui::Div header_section(kui::Window& window, kui::App& app) {
    kui::Div panel = Gallery::render_section(gallery_section_title(GallerySection::header));
    panel.child(font_scale_row(window, app))
        .child(kui::div()
                   .text_color(design::design_color("support"))
                   .child(gallery_role_text(gallery_font_scale_hint, TypeRole::T2)));
    return panel;
}

// A secondary button that opens one of the root's samples.
kui::Div sample_button(const char* id, const char* label, kui::ClickHandler on_click,
                       kui::Window& window, kui::App& app) {
    return Button(id)
        .label(label)
        .variant({design::ButtonKind::secondary, {}})
        .on_click(std::move(on_click))
        .render(window, app);
}

// Without a name the avatar's name is never set, which shows its look for an unnamed user. The
// setters are called on an rvalue, so the avatar is moved through name() and assigned back before
// it is rendered.
kui::Div avatar_sample(std::optional<std::string_view> name, kui::Window& window, kui::App& app) {
    Avatar avatar = Avatar().size(SizeStep::small());
    if (name)
        avatar = std::move(avatar).name(*name);
    return std::move(avatar).render(window, app);
}

}  // namespace

// Builds one section in three steps: render the added samples that belong to it, let the switch
// fill the panel with the gallery's own samples, then append the added ones. A case that places
// the added elements itself must return, because they are moved from by then and the loop at the
// end would append them again.
kui::AnyElement Gallery::section(GallerySection which, kui::Window& window,
                                 kui::Context<Gallery>& cx) {
    std::vector<kui::AnyElement> added;
    for (AddedSample& sample : added_samples_)
        if (sample.section == which)
            added.push_back(sample.render(*this, window, cx));

    // The header and lap colour cases replace this panel with a titled one of their own. They can
    // do so because nothing has been put into it yet; the added samples go in after the switch.
    kui::Div panel = render_section(gallery_section_title(which));
    switch (which) {
        case GallerySection::header:
            panel = header_section(window, cx.app());
            break;
        case GallerySection::fields:
            panel.child(field_samples(*this, window, cx.app()));
            break;
        case GallerySection::menus_and_floating_controls: {
            // The popover another module adds joins the menus' row.
            kui::Div menus = menu_samples(window, cx.app());
            for (kui::AnyElement& element : added)
                menus.child(std::move(element));
            panel.child(std::move(menus));
            auto row = gallery_row();
            row.child(sample_button("dialog", "Dialog", gallery_dialog_sample_handler(), window,
                                    cx.app()))
                .child(sample_button("toast", "Notification", gallery_notification_sample_handler(),
                                     window, cx.app()))
                .child(avatar_sample("Orsolt Telemetry", window, cx.app()))
                .child(avatar_sample(std::nullopt, window, cx.app()));
            panel.child(std::move(row));
            return kui::into_any(std::move(panel));
        }
        // This section is a row of two panels, the calendar and the typography sheet. Added
        // samples go under the calendar, inside its panel, and the row is returned in place of the
        // panel.
        case GallerySection::calendar: {
            auto row = kui::div();
            row.flex().flex_row().items_start().gap(kui::rems(panel_row_gap_rems));
            panel.child(calendar_sample(*this, window, cx.app()));
            for (kui::AnyElement& element : added)
                panel.child(std::move(element));
            row.child(std::move(panel));
            row.child(typography_panel());
            return kui::into_any(std::move(row));
        }
        case GallerySection::lap_colors:
            panel = lap_colors_section();
            break;
        case GallerySection::lua_editor:
            panel.w_full().child(lua_editor_sample(*this, window, cx.app()));
            break;
        // Buttons, selection controls, and sliders and progress end up here.
        default:
            // Sections whose samples all come from other modules show once one is added.
            if (added.empty())
                return kui::AnyElement();
            break;
    }
    // Reached by the cases that break; the added samples follow the section's own, in the order in
    // which added_samples_ holds them.
    for (kui::AnyElement& element : added)
        panel.child(std::move(element));
    return kui::into_any(std::move(panel));
}

}  // namespace orsolt::ui
