// The composition helpers that hold a text: setting rows, captions, headings and labels.
#include "orsolt-ui/composition/composition.hpp"

#include "composition/composition_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

using composition::column;
using composition::row;

using design::TypeRole;

// Comes to 12 px when a rem is 14 px.
constexpr float row_gap_rems = 12.f / 14;

// Type and colour sit on the box, not on the text inside, so callers can go on to add layout to
// the result, as labeled_row and title_label do.
kui::Div text_box(kui::SharedString text, TypeRole role, kui::Hsla color) {
    kui::Div box = design::apply_type_spec(kui::div(), role);
    box.text_color(color).child(kui::text(std::move(text)));
    return box;
}

}  // namespace

// With the label alone, the row shows it at the start; a second child added by the caller is
// pushed to the far end.
kui::Div support_text(kui::SharedString label) {
    auto r = row();
    r.w_full().justify_between().gap(kui::rems(row_gap_rems));
    r.child(text_box(std::move(label), TypeRole::T1, design::design_color("support")));
    return r;
}

// The label keeps its width however long the text or narrow the row, so rows given the same width
// line up their next children.
kui::Div labeled_row(kui::SharedString label, float label_width_rems) {
    auto r = row();
    r.w_full().gap(kui::rems(row_gap_rems));
    auto box = text_box(std::move(label), TypeRole::T1, design::design_color("support"));
    box.w(kui::rems(label_width_rems)).flex_none();
    r.child(std::move(box));
    return r;
}

kui::Div muted_caption(kui::SharedString text) {
    return text_box(std::move(text), TypeRole::T2, design::design_color("muted"));
}

// Both boxes are added without a check, so an empty description still costs the gap below the
// title.
kui::Div dialog_heading(kui::SharedString title, kui::SharedString description) {
    auto c = column();
    c.w_full()
        .p(kui::rems(design::design_geometry("dialog_padding")))
        .gap(kui::rems(design::design_geometry("field_gap")));
    auto title_box = text_box(std::move(title), TypeRole::H2, design::design_color("foreground"));
    auto description_box =
        text_box(std::move(description), TypeRole::T2, design::design_color("support"));
    c.child(std::move(title_box)).child(std::move(description_box));
    return c;
}

kui::Div axis_label(kui::SharedString text, const kui::App& app) {
    return text_box(std::move(text), TypeRole::Axis, theme_support(Theme::global(app)));
}

kui::Div title_label(kui::SharedString text, const kui::App& app) {
    auto label = text_box(std::move(text), TypeRole::L1, theme_text(Theme::global(app)));
    // The three work together: the text stays on one line, is clipped at the box, and ends in an
    // ellipsis when the box is narrower than the text.
    label.overflow_hidden().whitespace_nowrap().text_ellipsis();
    return label;
}

}  // namespace orsolt::ui
