// The label's one styled text: the secondary part is a muted highlight after the main text.

#include "orsolt-ui/label/label.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/text_element.hpp"

#include <string>
#include <vector>

namespace orsolt::ui {

namespace {

// Both sizes are in rems and scale with the window's rem: at 14 pixels per rem they come to 11 and
// 20 pixels.
constexpr float label_text_rems = 11.f / 14;
constexpr float label_line_rems = 20.f / 14;

}  // namespace

kui::Div Label::render(kui::Window&, kui::App&) && {
    auto box = kui::div();
    box.text_size(kui::rems(label_text_rems))
        .line_height(kui::rems(label_line_rems))
        .text_color(design::design_color("foreground"))
        .refine_style(style_);
    // `label_` is moved out here, which the rvalue-qualified method allows: a label is rendered
    // once.
    if (!secondary_)
        return std::move(box).child(kui::text(std::move(label_)));
    // Highlight lengths count bytes and together cover the whole joined string. "Name" with "opt"
    // gives "Name opt": 4 plain bytes, then 8 - 4 = 4 muted ones, the space included.
    const std::size_t main = label_.view().size();
    std::string joined = std::string(label_.view()) + " " + std::string(secondary_->view());
    kui::TextStyleRefinement muted;
    muted.color = design::design_color("muted");
    std::vector<kui::Text::Highlight> highlights{{.len = main, .style = {}},
                                                 {.len = joined.size() - main, .style = muted}};
    return std::move(box).child(
        kui::text(kui::SharedString(std::move(joined))).with_highlights(std::move(highlights)));
}

}  // namespace orsolt::ui
