#pragma once
// The blocks a dialog is composed of: a header above, the title and description lines, the content
// column in the middle and the footer with the action buttons. Each is a small stylable container
// that a view builds for one frame; the caller's style goes over the block's own.

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/style.hpp"

#include <utility>
#include <vector>

namespace orsolt::ui {

template <class D>
class DialogBlock : public kui::Styled<D> {
  public:
    kui::StyleRefinement& style() { return style_; }
    const kui::StyleRefinement& style() const { return style_; }
    template <class C>
    D&& child(C&& c) {
        children_.push_back(kui::into_any(std::forward<C>(c)));
        return static_cast<D&&>(*this);
    }
    std::size_t child_count() const { return children_.size(); }

  protected:
    kui::StyleRefinement style_;
    std::vector<kui::AnyElement> children_;
};

// A column, 8 px between its children.
class DialogHeader : public DialogBlock<DialogHeader> {
  public:
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

// The title line in the H2 type role.
class DialogTitle : public DialogBlock<DialogTitle> {
  public:
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

// A muted line below the title, at 0.875 rem.
class DialogDescription : public DialogBlock<DialogDescription> {
  public:
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

// The body column: full width, taking the height left between header and footer.
class DialogContent : public DialogBlock<DialogContent> {
  public:
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

// The row of action buttons, packed to the right; its bottom corners follow the dialog's.
class DialogFooter : public DialogBlock<DialogFooter> {
  public:
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
