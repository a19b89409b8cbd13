#pragma once
// The row of tabs above the fields of a settings page that edits several items of one kind (the
// Y axes of a scatter, the metric columns of a table): one tab per label with the current one
// marked, optional add and remove actions, a strip that scrolls sideways when the tabs do not
// fit, and keyboard use (Tab reaches a tab, Left and Right move, Space or Enter chooses).
//
// A value rebuilt at every draw. The owner keeps the selection and the items; the list reports
// choices through its handlers. What lasts between draws (the strip's scroll position, the
// selection last scrolled into view, a focus handle per tab) is window state under the list's id.

#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

using TabSelectHandler = std::function<void(std::size_t index, kui::Window&, kui::App&)>;
using TabRemoveHandler = std::function<void(std::size_t index, kui::Window&, kui::App&)>;

class TabList {
  public:
    // `id` is the base of every element id and state key of the list: unique per owner.
    TabList(std::string id, std::vector<kui::SharedString> labels,
            std::optional<std::size_t> selected);

    TabList&& on_add(std::string label, kui::ClickHandler handler) &&;
    TabList&& on_remove(std::string label, TabRemoveHandler handler) &&;
    TabList&& on_select(TabSelectHandler handler) &&;
    // Draws the add button disabled: clicks on it reach no handler.
    TabList&& add_disabled(bool disabled) &&;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    struct AddAction {
        std::string label;
        kui::ClickHandler handler;
    };
    struct RemoveAction {
        std::string label;
        std::shared_ptr<const TabRemoveHandler> handler;
    };

    std::optional<std::size_t> selected_;
    std::vector<kui::SharedString> labels_;
    std::string id_;
    std::optional<AddAction> add_action_;
    std::optional<RemoveAction> remove_action_;
    std::shared_ptr<const TabSelectHandler> on_select_;
    bool add_disabled_ = false;
};

// Whether a selection calls for scrolling the strip: only when it changed to a present index.
// Updates `shown`, the selection last scrolled into view.
bool take_tab_scroll(std::optional<std::size_t>& shown, std::optional<std::size_t> selected);

}  // namespace kelvanor::desk
