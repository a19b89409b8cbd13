// Opening an input's search panel: the panel and its two fields are made on first use, then the
// panel follows this input's text and shows the selected text as its query.

#include "orsolt-ui/input/search_panel.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

kui::Entity<InputState> plain_field(kui::Window& window, kui::App& app) {
    return app.new_entity<InputState>(
        [&](kui::Context<InputState>& cx) { return InputState::make(window, cx); });
}

}  // namespace

void InputState::open_search(kui::Window& window, kui::Context<InputState>& cx) {
    if (!is_searchable)
        return;
    kui::App& app = cx.app();
    if (!search_panel) {
        kui::Entity<InputState> query = plain_field(window, app);
        kui::Entity<InputState> replacement = plain_field(window, app);
        search_panel = app.new_entity<SearchPanel>([&](kui::Context<SearchPanel>& pcx) {
            return SearchPanel::make(cx.weak_entity(), query, replacement, window, pcx);
        });
    }
    // The selection as the platform sees it: clamped to the text and to whole characters.
    const std::size_t start = offset_of_utf16(text_.utf16_of_offset(selected_range.start));
    const std::size_t end = offset_of_utf16(text_.utf16_of_offset(selected_range.end));
    const std::string selected = text_in({start, end});
    app.update(*search_panel, [&](SearchPanel& panel, kui::Context<SearchPanel>& pcx) {
        panel.editor = cx.weak_entity();
        panel.matcher.update(text_snapshot());
        panel.show(selected, window, pcx);
    });
    cx.notify();
}

}  // namespace orsolt::ui
