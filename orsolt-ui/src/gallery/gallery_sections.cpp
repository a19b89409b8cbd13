// The gallery's sections: each a titled panel of samples, built afresh at every render from the
// gallery's state and from the samples other modules added.
#include "gallery/font_scale_row.hpp"
#include "gallery/gallery_parts.hpp"
#include "gallery/state_samples.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/root/sample_click_handlers.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/text_element.hpp"

#include <string>

namespace orsolt::ui {

namespace {

using design::TypeRole;

constexpr float select_width_px = 220;
constexpr float swatch_px = 28;
constexpr float panel_row_gap_px = 8;

kui::AnyElement select_sample(const char* caption, const kui::Entity<SelectState>& state,
                              const char* id, const char* placeholder) {
    auto field = kui::div();
    field.w(kui::px(select_width_px))
        .child(SelectElement{state, kui::ElementId(id), kui::SharedString(placeholder)});
    return kui::into_any(gallery_sample(caption, kui::into_any(std::move(field))));
}

kui::Div typography_panel() {
    struct Sample {
        TypeRole role;
        const char* text;
    };
    const Sample samples[] = {
        {TypeRole::H1, "Lap 12 analysis"},
        {TypeRole::H2, "Sector times"},
        {TypeRole::L1, "Channel"},
        {TypeRole::L2, "Outing"},
        {TypeRole::L3, "Session"},
        {TypeRole::T1, "Brake balance changed"},
        {TypeRole::T2, "Track conditions were dry."},
        {TypeRole::Caption, "Updated 2 min ago"},
        {TypeRole::Number, "1:32.418"},
        {TypeRole::Axis, "0 50 100 150 km/h"},
        {TypeRole::LargeNumber, "287"},
        {TypeRole::TableText, "Left-front"},
        {TypeRole::TableNumber, "42.7"},
        {TypeRole::TableTag, "BEST"},
        {TypeRole::Code, "return speed * 3.6"},
    };
    kui::Div panel = Gallery::render_section("Typography");
    for (const Sample& s : samples) {
        auto row = gallery_row();
        row.child(kui::div()
                      .w(kui::px(110))
                      .flex_none()
                      .text_color(design::design_color("muted"))
                      .child(gallery_role_text(kui::SharedString(design::type_role_key(s.role)),
                                               TypeRole::Caption)));
        row.child(gallery_role_text(s.text, s.role));
        panel.child(std::move(row));
    }
    return panel;
}

kui::Div lap_colors_section() {
    kui::Div panel = Gallery::render_section(gallery_section_title(GallerySection::lap_colors));
    auto row = gallery_row();
    std::vector<kui::Hsla> colors = design::visualization_tokens().lap_colors;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto swatch = kui::div();
        swatch.flex()
            .flex_col()
            .items_center()
            .gap(kui::px(4))
            .child(kui::div()
                       .w(kui::px(swatch_px))
                       .h(kui::px(swatch_px))
                       .rounded(kui::px(4))
                       .bg(colors[i]))
            .child(gallery_role_text("Lap " + std::to_string(i + 1), TypeRole::Caption));
        row.child(std::move(swatch));
    }
    panel.child(std::move(row));
    return panel;
}

}  // namespace

kui::AnyElement Gallery::section(GallerySection which, kui::Window& window,
                                 kui::Context<Gallery>& cx) {
    std::vector<kui::AnyElement> added;
    for (AddedSample& sample : added_samples_)
        if (sample.section == which)
            added.push_back(sample.render(*this, window, cx));

    kui::Div panel = render_section(gallery_section_title(which));
    switch (which) {
        case GallerySection::header: {
            auto header = kui::div();
            header.flex().flex_col().gap(kui::rems(8.f / 14));
            header.child(
                gallery_role_text(kui::SharedString(gallery_section_title(which)), TypeRole::H1));
            header.child(font_scale_row(window, cx.app()));
            return kui::into_any(std::move(header));
        }
        case GallerySection::fields: {
            panel.child(text_field_samples(*this, window, cx.app()));
            auto selects = gallery_row();
            selects.child(select_sample("Select", select, "gallery-select", "Choose a channel"))
                .child(select_sample("Searchable select", searchable_select,
                                     "gallery-searchable-select", "Find a channel"));
            panel.child(std::move(selects));
            break;
        }
        case GallerySection::menus_and_floating_controls: {
            panel.child(menu_samples(window, cx.app()));
            for (kui::AnyElement& element : added)
                panel.child(std::move(element));
            auto row = gallery_row();
            row.child(gallery_trigger("dialog", "Dialog", gallery_dialog_sample_handler(),
                                      dialog_focus_, &window, &cx.app()))
                .child(gallery_trigger("toast", "Notification",
                                       gallery_notification_sample_handler(), toast_focus_, &window,
                                       &cx.app()));
            panel.child(std::move(row));
            return kui::into_any(std::move(panel));
        }
        case GallerySection::calendar: {
            auto row = kui::div();
            row.flex().flex_row().items_start().gap(kui::px(panel_row_gap_px));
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
        default:
            // Sections whose samples all come from other modules show once one is added.
            if (added.empty())
                return kui::AnyElement();
            break;
    }
    for (kui::AnyElement& element : added)
        panel.child(std::move(element));
    return kui::into_any(std::move(panel));
}

}  // namespace orsolt::ui
