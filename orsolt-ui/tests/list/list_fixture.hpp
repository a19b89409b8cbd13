/*
 * Opens a test window around a TextList and gives tests short calls to press keys, type queries
 * and read the selection. ListHost is the root view and wraps the shared list state in a new List
 * element on each render. ListWindow holds the app, the window and the recorded events. Its
 * constructor leaves the list drawn and focused, so a test can send keys at once.
 */
#pragma once
// A window whose root shows one text list, focused, with the events it emitted recorded.

#include "list/text_list_delegate.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/list/list.hpp"

#include "support/test_app.hpp"

#include <string>
#include <vector>

namespace orsolt::ui::testing {

using TextList = ListState<TextListDelegate>;

struct ListHost {
    std::optional<kui::Entity<TextList>> list;
    // Runs on each render after the fixed size is set, so a test can add to or override the
    // element's style; left empty, it changes nothing.
    std::function<void(List<TextListDelegate>&)> configure;
    kui::AnyElement render(kui::Window&, kui::Context<ListHost>&) {
        List<TextListDelegate> element(*list);
        element.w(kui::px(240)).h(kui::px(200));
        if (configure)
            configure(element);
        return kui::into_any(kui::div().size_full().child(std::move(element)));
    }
};

// The texts count from one while rows count from zero: row index 2 shows "Row 3".
inline std::vector<std::string> numbered(std::size_t n, const char* stem = "Row ") {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < n; ++i)
        texts.push_back(stem + std::to_string(i + 1));
    return texts;
}

// The event callback captures this, so an instance has to stay where it was built. events_sub is
// declared after events and is therefore destroyed before the vector its callback writes to.
struct ListWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    // Points into the optional held by the host entity, so it is good only while that entity lives
    // and its list is not replaced.
    const kui::Entity<TextList>* list = nullptr;
    std::optional<kui::Entity<ListHost>> host;
    std::vector<ListEvent> events;
    kui::Subscription events_sub;

    explicit ListWindow(std::vector<std::string> texts, bool searchable = false,
                        bool selectable = true) {
        init(app);
        kui::WindowOptions options;
        options.size = {320, 240};
        // The callback has run by the time open_window returns: the constructor reads host
        // straight afterwards.
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto state = TextList::make(TextListDelegate(std::move(texts)), w, a, selectable);
            if (searchable)
                a.update(state, [](TextList& s, TextList::Cx& cx) { s.set_searchable(true, cx); });
            host = a.new_entity_with(ListHost{state, nullptr});
            return kui::to_any_view(*host);
        });
        list = &*app.read(*host).list;
        events_sub =
            app.subscribe<ListEvent>(*list, [this](const kui::Entity<TextList>&, const ListEvent& e,
                                                   kui::App&) { events.push_back(e); });
        draw();
        // The list is drawn before it takes the focus and again afterwards, so a test starts from
        // a frame that knows about the focus.
        window().focus(state().focus_handle);
        draw();
    }
    kui::Window& window() { return test_app.window(handle); }
    const TextList& state() { return app.read(*list); }
    void draw() { test_app.draw(handle); }
    bool key(const char* keystroke) { return test_app.simulate_keystroke(handle, keystroke); }
    std::optional<IndexPath> selected() { return state().selected_index; }
    // The whole query typed over what the search box held.
    void type_query(const std::string& text) {
        // Selecting all first makes the replacement cover the old text; without it the new text
        // would go in at the cursor.
        app.update(state().query_input, [&](InputState& q, kui::Context<InputState>& cx) {
            q.select_all(cx);
            q.replace_text_in_range(std::nullopt, text, window(), cx);
        });
        // Lets the search started by the change run as far as it can without moving the clock, so
        // its loading delay is still pending.
        test_app.run_until_parked();
        draw();
    }
    // Text typed into the focused search box through the input method, as the platform sends it.
    void type(std::string_view text) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            // Adds at the cursor instead of replacing: "b" and then "r" give "br". The window
            // needs an active input handler, so focus the search box and draw before calling this.
            w.input_handler()->replace_text_in_range(std::nullopt, text, w, a);
        });
        test_app.run_until_parked();
        draw();
    }
    bool loading() { return app.read(state().query_input).loading; }
};

}  // namespace orsolt::ui::testing
