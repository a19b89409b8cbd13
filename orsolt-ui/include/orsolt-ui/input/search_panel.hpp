#pragma once
// The find-and-replace bar of a searchable kit editor. The editor keeps it once "input::Search"
// made it and draws it above its text; the panel owns the query and replacement fields and the
// matcher, steps through the matches by scrolling the editor (its selection stays), and replaces
// one or all matches as single undoable edits of the editor, made after the panel's own update.

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/search_matcher.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

#include <string_view>
#include <vector>

namespace orsolt::ui {

class SearchPanel {
  public:
    // A panel over `editor` with the two single-line fields; it follows the query field's
    // change events.
    static SearchPanel make(kui::WeakEntity<InputState> editor,
                            kui::Entity<InputState> search_input,
                            kui::Entity<InputState> replace_input, kui::Window& window,
                            kui::Context<SearchPanel>& cx);

    SearchMatcher matcher;
    std::vector<kui::Subscription> subscriptions;
    // Weak: the editor holds the panel, and the panel must not keep its editor alive.
    kui::WeakEntity<InputState> editor;
    kui::Entity<InputState> search_input;
    kui::Entity<InputState> replace_input;
    float input_width = 0;  // the query box's laid-out width, written every prepaint
    bool case_insensitive = true;
    bool replace_mode = false;
    bool open = true;

    // Opens the panel and focuses the query field, with `prefill` as its query when not empty;
    // the query is then selected whole.
    void show(std::string_view prefill, kui::Window& window, kui::Context<SearchPanel>& cx);
    // Rebuilds the query from the query field and makes the first match at or after the top of
    // the editor's visible text the current one.
    void update_search(kui::Window& window, kui::Context<SearchPanel>& cx);
    // Next (or previous) match, wrapping around; the editor scrolls to it.
    void select_adjacent_match(bool backward, kui::Window& window, kui::Context<SearchPanel>& cx);
    void select_previous(kui::Window& window, kui::Context<SearchPanel>& cx) {
        select_adjacent_match(true, window, cx);
    }
    void replace_one(kui::Window& window, kui::Context<SearchPanel>& cx);
    void replace_all(kui::Window& window, kui::Context<SearchPanel>& cx);
    void close(kui::Window& window, kui::Context<SearchPanel>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<SearchPanel>& cx);

  private:
    // Whether the editor lets the panel replace; turns the replace row off when it does not.
    bool may_replace(const kui::App& app);
};

}  // namespace orsolt::ui
