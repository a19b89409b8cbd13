#pragma once
// The row that searchable lists, selects and comboboxes show for each item: menu-row padding and
// height, a background and text colour that follow its selected and disabled states, and a
// trailing check mark whose place every row keeps but only checked rows draw.

#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/into_element.hpp"

#include <optional>
#include <vector>

namespace orsolt::ui {

inline constexpr IconName::Value list_item_check_icon = IconName::check;

class SearchableListItemElement : public kui::Styled<SearchableListItemElement> {
  public:
    explicit SearchableListItemElement(kui::ElementId id) : id_(std::move(id)) {}
    kui::StyleRefinement& style() { return style_; }

    SearchableListItemElement&& selected(bool value) {
        selected_ = value;
        return std::move(*this);
    }
    SearchableListItemElement&& checked(bool value) {
        checked_ = value;
        return std::move(*this);
    }
    SearchableListItemElement&& disabled(bool value) {
        disabled_ = value;
        return std::move(*this);
    }
    SearchableListItemElement&& check_icon(std::optional<Icon> icon) {
        check_icon_ = std::move(icon);
        return std::move(*this);
    }
    template <class C>
    SearchableListItemElement&& child(C&& c) {
        children_.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    kui::StyleRefinement style_;
    std::optional<Icon> check_icon_ = Icon(IconName::path(list_item_check_icon));
    std::vector<kui::AnyElement> children_;
    kui::ElementId id_;
    bool selected_ = false;
    bool checked_ = false;
    bool disabled_ = false;
};

}  // namespace orsolt::ui
