#pragma once
// An element with a right-click menu: a secondary press on it opens the popup menu its builder
// fills, at the pointer, above the rest of the window; a press outside the menu or a click on one
// of its entries closes it.

#include "orsolt-ui/menu/popup_menu.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/style.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orsolt::ui {

// The menu a control shows while `navigation` holds it open: made by `builder` the first time it
// is asked for, then kept until the menu closes. Closing it as a whole closes the hold.
const kui::Entity<PopupMenu>& held_menu(const std::shared_ptr<PopupMenuNavigation>& navigation,
                                        const PopupMenuBuilder& builder, std::uint64_t menu_id,
                                        kui::Window& window, kui::App& app);

// The surface of the held menu, whose entries close it after their own handlers ran, as does a
// press outside it: what every menu opened from a control draws. Once the keyboard focus has
// left the menu (a dialog opened over it) the menu closes instead and nothing is drawn.
std::optional<kui::Div> closing_menu_surface(std::shared_ptr<PopupMenuNavigation> navigation,
                                             kui::Window& window, kui::App& app);

class ContextMenu {
  public:
    // A wrapper holding `element` under the name id `id`, with no menu builder yet.
    static ContextMenu make(kui::SharedString id, kui::AnyElement element);

    // Stores the builder, releasing the one stored before.
    ContextMenu menu(PopupMenuBuilder builder) &&;

    const kui::ElementId& id() const { return id_; }
    bool has_builder() const { return builder_ != nullptr; }
    const std::shared_ptr<const PopupMenuBuilder>& builder() const { return builder_; }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    ContextMenu(kui::ElementId id, kui::AnyElement element)
        : id_(std::move(id)), element_(std::move(element)) {}
    kui::ElementId id_;
    kui::AnyElement element_;
    kui::StyleRefinement style_;
    std::shared_ptr<const PopupMenuBuilder> builder_;
};

// The id text of an element's context menu: "context-menu-" and the element's own id with its
// kind, or its address when it has none.
std::string context_menu_id_text(const kui::AnyElement& element);

// Wraps `element` in a ContextMenu whose menu `builder` fills.
ContextMenu context_menu(kui::AnyElement element, PopupMenuBuilder builder);

}  // namespace orsolt::ui
