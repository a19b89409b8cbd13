#pragma once
// A run of text in the inherited text style, wrapped to its box unless the style says nowrap, and
// cut with an ellipsis when the style asks for one and it does not fit.

#include <cstddef>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/text_style.hpp"
#include "ui-framework/text_system.hpp"

namespace kui {

class Text final : public Element {
  public:
    explicit Text(SharedString text) : text_(std::move(text)) {}
    // Every frame builds and drops its texts anew: their storage is pooled.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // Per-range looks over the inherited style: each highlight covers `len` bytes in order.
    struct Highlight {
        std::size_t len = 0;
        TextStyleRefinement style;
    };
    Text&& with_highlights(std::vector<Highlight> highlights) {
        highlights_ = std::move(highlights);
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

  private:
    std::vector<TextRun> runs() const;
    void shape(App& app, std::optional<Pixels> wrap_width);

    SharedString text_;
    std::vector<Highlight> highlights_;
    TextStyle style_;
    Pixels font_size_ = 0;
    Pixels line_height_ = 0;
    // The text system's shapes of this text, which outlive the element: the next frame's
    // element for the same text measures without wrapping it again.
    std::shared_ptr<detail::TextShapes> shapes_;
    std::shared_ptr<const WrappedText> wrapped_;
};

inline Text text(SharedString s) {
    return Text(std::move(s));
}

}  // namespace kui
