#pragma once
// Small stateless builders that turn design tokens into ready-styled rows, columns, panels and
// texts, so that every view shares one look. Each builds one new element and returns it; the
// caller goes on adding children, ids, listeners and styles. Tokens are looked up by name each
// time a builder runs; an unknown name stops the program (the names used here all exist).

#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

class Button;

// ---- texts ----
// A full-width row, label at the start and the caller's control at the far end.
kui::Div support_text(kui::SharedString label);
// A full-width row with the label in a box of `label_width_rems` that neither grows nor shrinks.
kui::Div labeled_row(kui::SharedString label, float label_width_rems);
kui::Div muted_caption(kui::SharedString text);
// The title above its description; an empty description still gets its (empty) box.
kui::Div dialog_heading(kui::SharedString title, kui::SharedString description);
// Axis text in the theme's support colour; it wraps.
kui::Div axis_label(kui::SharedString text, const kui::App& app);
// One line in the theme's text colour, cut with "…" when it does not fit.
kui::Div title_label(kui::SharedString text, const kui::App& app);

// ---- containers ----
kui::Div form_column();
kui::Div action_row();
kui::Div widget_header_row();
kui::Div styled_widget_panel();
// A tab of a tab bar; when selected it carries an indicator bar along its bottom edge, which
// takes no room in its layout. The caller adds the label.
kui::Div underline_tab(bool selected, kui::Hsla indicator, const kui::App& app);
// A 36 px bar with a border along its bottom.
kui::Div header_bar(const kui::App& app);

// ---- colours ----
kui::Hsla tertiary_color();
// Hovered wins over selected, selected over striped.
kui::Hsla table_row_background(bool striped, bool selected, bool hovered);

// ---- buttons ----
// The small "plus" button that inserts rows and widgets into a telemetry page: a kit button in the
// insertion colours over a see-through floating fill. Its fill and border width are the button's
// style, so a caller that sets a style of its own starts from `style_refinement()`.
Button insertion_button(kui::ElementId id);
// A secondary button of one control's height holding `label`, announced as a button of that name.
kui::Div compose_button(kui::ElementId id, kui::SharedString label);
// The opacity token by name, clamped to 0..1; a missing name stops the program.
float design_opacity_clamped(std::string_view name);

}  // namespace orsolt::ui
