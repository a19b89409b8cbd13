#pragma once
// The kit's thin dividing line, horizontal or vertical, with an optional label centred on it
// (a section's title in a sectioned select). Built for one render; the line takes no room of its
// own, so a separator without a label is only as large as its caller makes it.

#include <optional>
#include <string_view>

#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

namespace orsolt::ui {

class Separator {
  public:
    enum class Axis { horizontal, vertical };

    static Separator horizontal() { return Separator(Axis::horizontal); }
    static Separator vertical() { return Separator(Axis::vertical); }

    Separator label(std::string_view text) && {
        label_ = kui::SharedString(std::string(text));
        return std::move(*this);
    }
    // The line's colour only; the label keeps its own.
    Separator color(kui::Hsla colour) && {
        color_ = colour;
        return std::move(*this);
    }
    // Applied to the outer box after its own layout.
    Separator style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    explicit Separator(Axis axis) : axis_(axis) {}

    Axis axis_;
    std::optional<kui::SharedString> label_;
    std::optional<kui::Hsla> color_;
    kui::StyleRefinement style_;
};

}  // namespace orsolt::ui
