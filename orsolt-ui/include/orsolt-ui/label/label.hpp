#pragma once
// The kit's plain text label: a main text, and optionally a secondary text after a blank in the
// muted colour (a name and its unit, say). Built for one render.

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <optional>
#include <string_view>

namespace orsolt::ui {

class Label {
  public:
    explicit Label(std::string_view text) : label_(kui::SharedString(std::string(text))) {}

    Label secondary(std::string_view text) && {
        secondary_ = kui::SharedString(std::string(text));
        return std::move(*this);
    }
    // Applied last, over the label's own text settings.
    Label style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    const kui::SharedString& label() const { return label_; }
    const std::optional<kui::SharedString>& secondary_text() const { return secondary_; }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    kui::SharedString label_;
    std::optional<kui::SharedString> secondary_;
    kui::StyleRefinement style_;
};

}  // namespace orsolt::ui
