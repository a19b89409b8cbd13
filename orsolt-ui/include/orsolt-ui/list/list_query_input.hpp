#pragma once
// The list's search box: the query text, its placeholder and the loading flag that is on while a
// search runs. It is the least a list needs of a text input (typing, deleting, the changed-text
// event), drawn as one line with a search or clear mark and a spinner mark while loading.

#include "orsolt-ui/list/list_options.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/window.hpp"

#include <string>
#include <string_view>

namespace orsolt::ui {

// Emitted whenever the text changes.
struct QueryTextChanged {};

class ListQueryInput {
  public:
    const std::string& value() const { return text_; }
    const kui::SharedString& placeholder() const { return placeholder_; }
    bool loading() const { return loading_; }
    const kui::FocusHandle& focus_handle() const { return focus_; }

    void set_placeholder(kui::SharedString text, kui::Context<ListQueryInput>& cx);
    void set_loading(bool loading, kui::Context<ListQueryInput>& cx);
    void set_text(std::string text, kui::Context<ListQueryInput>& cx);
    // Typing at the end of the text and deleting its last character (one UTF-8 code point).
    void insert(std::string_view typed, kui::Context<ListQueryInput>& cx);
    void backspace(kui::Context<ListQueryInput>& cx);

  private:
    std::string text_;
    kui::SharedString placeholder_;
    bool loading_ = false;
    kui::FocusHandle focus_;
};

// The input as one line of text, `size` giving its height.
kui::AnyElement query_input_element(const kui::Entity<ListQueryInput>& input, ComponentSize size,
                                    kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
