#include "kelvanor-desk/events/event_type_selection.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <string>

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// Sizes at the design root size of 14 px.
constexpr float gap_rems = 4.f / 14;
constexpr float tag_max_width_rems = 110.f / 14;
constexpr float tag_height_rems = 20.f / 14;
constexpr float tag_padding_x_rems = 6.f / 14;
constexpr float tag_radius_rems = 4.f / 14;
constexpr std::size_t tags_shown = 2;

// An icon at the compact glyph size that neither grows nor shrinks.
kit::Icon glyph(kui::SharedString path) {
    kit::Icon icon(path);
    icon.flex_none();
    return icon;
}

kui::Div tag(const ChosenEventType& entry, const RemoveEventType& remove, const kit::Theme& theme) {
    auto t = kui::div();
    t.id(kui::ElementId("event-type-tag", entry.key.words[1]))
        .flex()
        .flex_row()
        .items_center()
        .min_w(kui::px(0))
        .max_w(kui::rems(tag_max_width_rems))
        .h(kui::rems(tag_height_rems))
        .px(kui::rems(tag_padding_x_rems))
        .gap(kui::rems(gap_rems))
        .rounded(kui::rems(tag_radius_rems))
        .bg(design::design_color("selected"));
    auto label = kui::div();
    design::apply_type_spec(std::move(label), design::TypeRole::L2);
    label.flex_1()
        .min_w(kui::px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(entry.label));
    t.child(std::move(label));
    t.child(glyph(IconName::path(IconName::figma_close))
                .with_color(theme.colors.values[kit::theme_entry::support]));
    EventTypeKey key = entry.key;
    t.on_click([key, remove](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
        w.stop_propagation();
        if (remove)
            (void)remove(key, w, app);  // nothing to do when the selection changed meanwhile
    });
    return t;
}

}  // namespace

kui::Div render_event_type_selection(const std::vector<ChosenEventType>& selection,
                                     RemoveEventType remove, kui::Window&, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    auto tags = kui::div();
    tags.flex()
        .flex_row()
        .items_center()
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::Length(kui::relative(0)))
        .min_w(kui::px(0))
        .gap(kui::rems(gap_rems))
        .overflow_hidden();
    if (selection.empty()) {
        auto all = kui::div();
        design::apply_type_spec(std::move(all), design::TypeRole::T1);
        all.text_color(theme.colors.values[kit::theme_entry::support])
            .child(kui::text("All types"));
        tags.child(std::move(all));
    }
    for (std::size_t i = 0; i < std::min(selection.size(), tags_shown); ++i)
        tags.child(tag(selection[i], remove, theme));
    if (selection.size() > tags_shown) {
        auto more = kui::div();
        design::apply_type_spec(std::move(more), design::TypeRole::L2);
        more.flex_none().child(kui::text("+" + std::to_string(selection.size() - tags_shown)));
        tags.child(std::move(more));
    }
    auto field = kui::div();
    field.flex().flex_row().items_center().w_full().min_w(kui::px(0)).gap(kui::rems(gap_rems));
    field.child(std::move(tags));
    field.child(glyph(IconName::path(IconName::figma_chevron_down)));
    return field;
}

}  // namespace kelvanor::desk
