#pragma once
// What assistive technology learns of an element: its role, state, value and label, and its
// place in a set (item 2 of 5). Elements that declare a role appear in the window's
// accessibility tree, nested as they are painted.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui-framework/geometry.hpp"
#include "ui-framework/shared_string.hpp"

namespace kui {

class Window;
class App;

enum class AccessRole {
    none,
    button,
    checkbox,
    radio_button,
    switch_button,
    slider,
    spin_button,
    text_input,
    // A field that holds several lines (a text area, a code editor): Enter breaks the line.
    multi_line_text_input,
    label,
    list,
    list_item,
    menu,
    menu_item,
    combo_box,
    dialog,
    tab,
    tab_list,
    toolbar,
    tooltip,
    group,
    progress_bar,
    scroll_bar,
    image,
    link,
    title_bar,
};

enum class Toggled { off, on, mixed };

struct AccessState {
    bool selected = false;
    bool disabled = false;
    bool focused = false;
    bool focusable = false;
    std::optional<bool> expanded;
    std::optional<Toggled> toggled;
    friend bool operator==(const AccessState&, const AccessState&) = default;
};

enum class AccessOrientation { horizontal, vertical };

// What assistive technology may ask an element to do beyond a click.
enum class AccessAction { increment, decrement };
using AccessActionHandler = std::function<void(AccessAction, Window&, App&)>;

struct AccessInfo {
    AccessRole role = AccessRole::none;
    SharedString label;
    AccessState state;
    std::optional<double> numeric_value;
    std::optional<double> min_value;
    std::optional<double> max_value;
    std::optional<SharedString> text_value;
    // 1-based position in its set, and the size of the set.
    std::optional<int> position_in_set;
    std::optional<int> size_of_set;
    std::optional<AccessOrientation> orientation;
    // Runs the increment and decrement actions; without it the element offers none.
    std::shared_ptr<const AccessActionHandler> actions;
};

}  // namespace kui
