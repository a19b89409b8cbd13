#pragma once
// A form field that picks one text among a list of texts. The owning view builds it every
// frame with the current choices, the current value and a change handler; the select behind it
// is kept by the window under the field's id, takes new choices only when they change and
// shows the value as its choice.

#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"
#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

using ChoiceChange = std::function<void(kui::SharedString text, kui::App& app)>;
using ChoiceClear = std::function<void(kui::App& app)>;
using ChoicePick = std::function<void(std::size_t position, kui::App& app)>;

// What the window keeps for one field.
struct ChoiceFieldState {
    std::vector<kui::SharedString> choices;
    kui::Entity<orsolt::ui::SelectState> select;
    kui::Subscription confirmed;
};

struct ChoiceField {
    std::vector<kui::SharedString> choices;
    kui::ElementId id;
    kui::SharedString value;
    // Only the handler of the frame that made the field's state is ever called.
    ChoiceChange on_change;
    // For choices that may share a text: the position of the choice shown (in place of the
    // first choice with the value's text), and a handler told the position of the one chosen,
    // called in place of `on_change` (the handler of the frame that made the field's state).
    std::optional<std::size_t> value_position = std::nullopt;
    ChoicePick on_pick = nullptr;
    // Shown while the value is none of the choices; none: the kit's own text.
    std::optional<kui::SharedString> placeholder = std::nullopt;
    // Fills the box it is put in, instead of the settings forms' one field width.
    bool full_width = false;
    // Given: the field offers a clear button, which chooses none of the choices and calls this
    // (the handler of the frame that made the field's state, as for `on_change`).
    ChoiceClear on_clear = nullptr;
    // Given: each choice, in the list and as the current value, is drawn by this element (from
    // the choice's position) in place of its text.
    std::shared_ptr<const orsolt::ui::ItemTitleRenderer> title_element = nullptr;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace kelvanor::desk
