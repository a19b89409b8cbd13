#pragma once
// The kit's button: a plain value a view builds every frame through chained steps (its id, icon,
// label, tooltip, click and hover handlers, colours, size, corners and flags) and draws as one
// element. Handlers are kept in shared cells, so setting one again releases the earlier at once.
//
// Drawn, a button installs a click listener only when it has a click handler; a disabled or
// loading button with one swallows the click without calling it, and a button without one lets
// its clicks reach the elements around it. Its hover handler runs only while it is enabled and
// not loading. Assistive technology hears the label, else (without label and children) the
// tooltip text, and the accessible label in place of both when one is given.

#include "orsolt-ui/button/button_icon.hpp"
#include "orsolt-ui/button/click_reaction.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orsolt::ui {

class DropdownMenuPopover;
class PopupMenu;

// The corner radius: none, half, once or twice the theme radius, or a number of pixels.
struct ButtonRounding {
    enum class Kind : std::uint8_t { none, half, full, twice, pixels };
    Kind kind = Kind::full;
    float pixels = 0;  // read only for Kind::pixels
};

struct ButtonCorners {
    bool top_left = true;
    bool top_right = true;
    bool bottom_right = true;
    bool bottom_left = true;
};

struct ButtonEdges {
    bool top = true;
    bool right = true;
    bool bottom = true;
    bool left = true;
};

// A tooltip's text and the action whose key binding it shows (within `context` when given).
struct ButtonTooltip {
    kui::SharedString text;
    std::optional<std::string> action;
    std::optional<std::string> context;
};

class Button {
  public:
    explicit Button(kui::ElementId id);
    explicit Button(const char* name) : Button(kui::ElementId(name)) {}
    // An id formatted at run time: the text is copied into a shared text.
    explicit Button(std::string name)
        : Button(kui::ElementId(kui::SharedString(std::move(name)))) {}
    explicit Button(kui::SharedString name) : Button(kui::ElementId(std::move(name))) {}
    Button(const char* name, std::uint64_t n) : Button(kui::ElementId(name, n)) {}
    Button(const char* name, std::uint32_t n)
        : Button(kui::ElementId(name, static_cast<std::uint64_t>(n))) {}
    // One button per entity: the id pairs the name with the entity's id.
    template <class T>
    Button(const char* name, const kui::Entity<T>& entity)
        : Button(kui::ElementId(name, entity.id())) {}

    Button&& icon(Icon icon) &&;
    Button&& icon(kui::SharedString icon_path) && {
        return std::move(*this).icon(Icon(std::move(icon_path)));
    }
    Button&& label(std::string text) &&;
    Button&& accessible_label(std::string text) &&;
    Button&& tooltip(std::string text) &&;
    Button&& tooltip_with_action(std::string text, std::string action,
                                 std::optional<std::string> context) &&;
    Button&& tooltip_builder(kui::TooltipBuilder build) &&;
    template <class F>
    Button&& on_click(F&& handler) && {
        on_click_ = make_click_reaction(std::forward<F>(handler));
        return std::move(*this);
    }
    template <class F>
    Button&& on_hover(F&& handler) && {
        on_hover_ = std::make_shared<const kui::HoverHandler>(std::forward<F>(handler));
        return std::move(*this);
    }
    Button&& child(kui::AnyElement element) &&;
    Button&& variant(design::ButtonVariant v) &&;
    Button&& size(SizeStep s) &&;
    Button&& rounded(ButtonRounding r) &&;
    Button&& rounded_corners(ButtonCorners c) &&;
    Button&& border_edges(ButtonEdges e) &&;
    Button&& disabled(bool on) &&;
    Button&& selected(bool on) &&;
    bool is_selected() const { return selected_; }
    Button&& outline(bool on) &&;
    Button&& compact(bool on) &&;
    Button&& loading(bool on) &&;
    Button&& tab_index(int index) &&;
    Button&& tab_stop(bool on) &&;
    Button&& style(kui::StyleRefinement s) &&;

    // ---- what was set (for views that pass a button on, and tests) ----
    const kui::ElementId& id() const { return id_; }
    const std::optional<ButtonIcon>& icon_element() const { return icon_; }
    const std::optional<kui::SharedString>& label_text() const { return label_; }
    const std::optional<ButtonTooltip>& tooltip_text() const { return tooltip_; }
    const std::shared_ptr<const ClickReaction>& click_handler() const { return on_click_; }
    const std::shared_ptr<const kui::HoverHandler>& hover_handler() const { return on_hover_; }
    bool is_disabled() const { return disabled_; }
    const kui::StyleRefinement& style_refinement() const { return style_; }
    // The name assistive technology is given.
    std::optional<kui::SharedString> accessible_name() const;

    kui::Div render(kui::Window& window, kui::App& app) &&;

    // The button as the trigger of a dropdown menu that `builder` fills, hanging from its
    // `anchor` corner (menu/dropdown_menu.hpp); the wrapper carries a copy of the button's style.
    DropdownMenuPopover dropdown_menu(
        kui::Corner anchor,
        std::function<PopupMenu(PopupMenu, kui::Window&, kui::App&)> builder) &&;

  private:
    kui::ElementId id_;
    kui::StyleRefinement style_;
    std::optional<ButtonIcon> icon_;
    std::optional<kui::SharedString> label_;
    std::optional<kui::SharedString> accessible_label_;
    std::optional<ButtonTooltip> tooltip_;
    kui::TooltipBuilder tooltip_builder_;
    std::shared_ptr<const ClickReaction> on_click_;
    std::shared_ptr<const kui::HoverHandler> on_hover_;
    std::vector<kui::AnyElement> children_;
    design::ButtonVariant variant_{design::ButtonKind::icon, {}};
    SizeStep size_ = SizeStep::medium();
    ButtonRounding rounded_;
    ButtonCorners corners_;
    ButtonEdges edges_;
    bool disabled_ = false;
    bool selected_ = false;
    bool outline_ = false;
    bool compact_ = false;
    bool loading_ = false;
    int tab_index_ = 0;
    bool tab_stop_ = true;

    bool icon_only() const { return !label_ && children_.empty(); }
    float glyph_pixels(const kui::Window& window) const;
    void apply_shape(kui::Div& base) const;
    void apply_colours(kui::Div& base) const;
    void apply_disabled_look(kui::Div& base) const;
    void apply_loading_look(kui::Div& base) const;
    kui::Div finish(kui::Div base, kui::Window& window, kui::App& app) const;
    void install_listeners(kui::Div& base, kui::Window& window, kui::App& app);
    kui::AnyElement content(kui::Window& window, kui::App& app);
    kui::AnyElement field_content(kui::Window& window, kui::App& app);
};

}  // namespace orsolt::ui
