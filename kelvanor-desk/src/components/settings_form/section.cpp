/*
 * Collects the content of one settings section and renders it as an optional header, a column of
 * groups and an optional description. Rows are held back until something closes the group, and are
 * then wrapped together in one card with dividers between them. Adding a free-standing child,
 * closing the group or rendering does this, so content appears in the order it was added. The
 * builder methods work on rvalues and return the same object, which allows chained calls.
 */
#include "kelvanor-desk/components/settings_form/section.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::settings_form {

namespace design = orsolt::ui::design;

namespace {

constexpr float section_gap_px = 8;
constexpr float header_min_height_px = 20;
constexpr float header_gap_px = 8;
constexpr int title_weight = 500;
constexpr const char* channel_arguments_label = "Channel arguments";

kui::AnyElement divider() {
    auto line = kui::div();
    // Without flex_none the thin line could be shrunk away in the card's column.
    line.flex_none()
        .w_full()
        .h(kui::rems(design::design_geometry("border")))
        .bg(design::design_color("table_divider"));
    return kui::into_any(std::move(line));
}

// The element takes the free width even when the title is empty, which keeps the header actions at
// the right edge. A long title is cut with an ellipsis rather than pushing them out.
kui::AnyElement title_element(const kui::SharedString& title) {
    auto element = kui::div();
    design::apply_type_spec(std::move(element), design::TypeRole::L1)
        .font_weight(title_weight)
        .text_color(design::design_color("foreground"))
        .flex_1()
        .min_w(kui::px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis();
    if (!title.view().empty())
        element.child(kui::text(title));
    return kui::into_any(std::move(element));
}

}  // namespace

// The flush flag is set once here, so the padding of the rows and the frame of the cards agree
// throughout the section.
Section::Section(kui::SharedString title, std::optional<kui::SharedString> description, bool flush)
    : title_(std::move(title)), description_(std::move(description)), flush_(flush) {}

// Returns a reference, not a new Section: the result of a chain on a temporary must be moved into
// a variable or consumed before the full expression ends.
Section&& Section::header_action(kui::AnyElement action) && {
    header_actions_.push_back(std::move(action));
    return std::move(*this);
}

// The row only joins the current group; it reaches the section's children when that group is
// closed.
Section&& Section::row(kui::AnyElement row) && {
    pending_rows_.push_back(std::move(row));
    return std::move(*this);
}

Section&& Section::field(kui::SharedString label, kui::AnyElement control) && {
    return std::move(*this).row(kui::into_any(
        field_row(std::move(label), std::nullopt, std::move(control), row_padding(false, flush_))));
}

Section&& Section::field_with_support(kui::SharedString label, kui::SharedString support,
                                      kui::AnyElement control) && {
    return std::move(*this).row(kui::into_any(field_row(
        std::move(label), std::move(support), std::move(control), row_padding(false, flush_))));
}

Section&& Section::indented_field(kui::SharedString label, kui::AnyElement control) && {
    return std::move(*this).row(kui::into_any(
        field_row(std::move(label), std::nullopt, std::move(control), row_padding(true, flush_))));
}

Section&& Section::stacked_field(kui::SharedString label, std::optional<kui::AnyElement> trailing,
                                 kui::AnyElement body) && {
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return std::move(*this).row(kui::into_any(
        settings_form::stacked_field(std::move(label), std::nullopt, std::move(trailing),
                                     std::move(body), row_padding(false, flush_))));
}

Section&& Section::channel_arguments_field(std::optional<kui::AnyElement> trailing,
                                           kui::AnyElement arguments) && {
    return std::move(*this).stacked_field(kui::SharedString(channel_arguments_label),
                                          std::move(trailing), std::move(arguments));
}

Section&& Section::indented_stacked_field(kui::SharedString label,
                                          std::optional<kui::AnyElement> trailing,
                                          kui::AnyElement arguments) && {
    return std::move(*this).row(kui::into_any(
        settings_form::stacked_field(std::move(label), std::nullopt, std::move(trailing),
                                     std::move(arguments), row_padding(true, flush_))));
}

// Closes the open group first, so the element lands below the rows added before it. Two fields, a
// child and another field give a card of two rows, the child, then a card of one row.
Section&& Section::child(kui::AnyElement element) && {
    close_pending_rows();
    children_.push_back(std::move(element));
    return std::move(*this);
}

Section&& Section::view_child(kui::AnyView view) && {
    return std::move(*this).child(kui::into_any(std::move(view)));
}

// Makes the next row start a new card. With no rows waiting it does nothing, so repeated calls
// leave no empty cards.
Section&& Section::close_group() && {
    close_pending_rows();
    return std::move(*this);
}

void Section::close_pending_rows() {
    if (pending_rows_.empty())
        return;
    auto card = kui::div();
    card.flex().flex_col().w_full();
    // Flush sections get the plain column without frame or fill; their rows have no outer padding
    // to match.
    if (!flush_)
        card.rounded(kui::rems(design::design_geometry("radius")))
            .border(kui::rems(design::design_geometry("border")))
            .border_color(design::design_color("border"))
            .bg(design::design_color("panel"))
            .overflow_hidden();
    bool first = true;
    for (auto& row : pending_rows_) {
        // A divider goes before every row except the first, so three rows get two dividers and
        // none touches the card's edge.
        if (!first)
            card.child(divider());
        card.child(std::move(row));
        first = false;
    }
    // The rows have been moved from; clearing the list keeps them out of the next card.
    pending_rows_.clear();
    children_.push_back(kui::into_any(std::move(card)));
}

// Consumes the section: title, actions, children and description are used up, so it can be
// rendered once. The last group is closed here, since its rows would otherwise not appear.
kui::AnyElement Section::render() && {
    close_pending_rows();
    auto section = kui::div();
    section.flex().flex_col().w_full().gap(design_px(section_gap_px));
    // Actions without a title still need the header; with neither, it is left out so that no blank
    // line and gap remain.
    if (!title_.view().empty() || !header_actions_.empty()) {
        auto header = kui::div();
        header.flex()
            .flex_row()
            .items_center()
            .w_full()
            .min_h(design_px(header_min_height_px))
            .gap(design_px(header_gap_px));
        header.child(title_element(title_));
        header.children(std::move(header_actions_));
        section.child(std::move(header));
    }
    section.children(std::move(children_));
    if (description_) {
        auto description = kui::div();
        description.w_full().child(field_support_text(std::move(*description_)));
        section.child(std::move(description));
    }
    return kui::into_any(std::move(section));
}

}  // namespace kelvanor::desk::settings_form
