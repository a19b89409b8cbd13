// The search panel's steps: showing it, following the query, stepping through the matches and
// the two deferred replacements, which edit the editor once the panel's update has ended.

#include "orsolt-ui/input/search_panel.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include "ui-framework/window.hpp"

#include <memory>
#include <string>

namespace orsolt::ui {

namespace {

// Runs `step` on the editor in its window after the current update, if both still exist then.
template <class Step>
void defer_editor_update(kui::WeakEntity<InputState> editor, kui::Window& window, kui::App& app,
                         Step step) {
    app.defer([editor, handle = window.handle(), step = std::move(step)](kui::App& a) mutable {
        (void)a.update_window(handle, [&](kui::Window& w, kui::App& in) {
            (void)in.update(editor,
                            [&](InputState& s, kui::Context<InputState>& cx) { step(s, w, cx); });
        });
    });
}

// The match that becomes current after the one at `current`, wrapping to the first.
std::size_t next_index(std::size_t current, std::size_t count) {
    return current + 1 < count ? current + 1 : 0;
}

// `text` with every match replaced, from the last to the first so earlier offsets hold; ranges
// a later edit made stale are clipped to the text and to its character boundaries.
std::string replaced_everywhere(std::string text, const TextMatches& matches,
                                std::string_view replacement) {
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const std::size_t start = floor_char_boundary(text, std::min(it->start, text.size()));
        const std::size_t end = ceil_char_boundary(text, std::clamp(it->end, start, text.size()));
        text.replace(start, end - start, replacement);
    }
    return text;
}

}  // namespace

SearchPanel SearchPanel::make(kui::WeakEntity<InputState> editor,
                              kui::Entity<InputState> search_input,
                              kui::Entity<InputState> replace_input, kui::Window& window,
                              kui::Context<SearchPanel>& cx) {
    SearchPanel panel{.matcher = {},
                      .subscriptions = {},
                      .editor = std::move(editor),
                      .search_input = search_input,
                      .replace_input = std::move(replace_input)};
    // Only the query's changes matter: enter, focus and blur reach the panel as actions or not
    // at all.
    panel.subscriptions.push_back(cx.subscribe_in<InputEvent>(
        search_input, window,
        [](SearchPanel& p, const kui::Entity<InputState>&, const InputEvent& e, kui::Window& w,
           kui::Context<SearchPanel>& c) {
            if (e.kind == InputEvent::Kind::change)
                p.update_search(w, c);
        }));
    return panel;
}

void SearchPanel::show(std::string_view prefill, kui::Window& window,
                       kui::Context<SearchPanel>& cx) {
    open = true;
    window.focus(search_input.read(cx.app()).focus_handle);
    cx.app().update(search_input, [&](InputState& s, kui::Context<InputState>& c) {
        if (!prefill.empty())
            s.set_value(std::string(prefill), window, c);
        s.select_all(c);
    });
    // A query set here is no typing the query's subscription hears of: it is searched now.
    if (!prefill.empty())
        update_search(window, cx);
    cx.notify();
}

void SearchPanel::update_search(kui::Window&, kui::Context<SearchPanel>& cx) {
    const std::string& query = search_input.read(cx.app()).text();
    if (query.empty())
        matcher.set_query(std::nullopt);
    else
        matcher.set_query(SearchQuery{.pattern = query, .case_insensitive = case_insensitive});
    // The current match is the first one that is not above the editor's visible text.
    if (auto ed = editor.upgrade()) {
        const auto& layout = ed->read(cx.app()).last_layout;
        const TextMatches& found = *matcher.matches();
        if (layout && !layout->lines.empty() && !found.empty()) {
            const std::size_t top = layout->lines.front().start;
            std::size_t ix = found.size() - 1;
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (found[i].end >= top) {
                    ix = i;
                    break;
                }
            }
            matcher.current_match_ix = ix;
        }
    }
    cx.notify();
}

void SearchPanel::select_adjacent_match(bool backward, kui::Window& window,
                                        kui::Context<SearchPanel>& cx) {
    const TextMatches& found = *matcher.matches();
    const std::size_t n = found.size();
    if (n == 0)
        return;
    const std::size_t c = std::min(matcher.current_match_ix, n - 1);
    std::size_t ix = 0;
    std::size_t target = 0;
    ScrollStep direction = ScrollStep::wrapped;
    if (backward) {
        ix = c > 0 ? c - 1 : n - 1;
        target = found[ix].start;
        direction = ix < c ? ScrollStep::backward : ScrollStep::wrapped;
    } else {
        ix = next_index(c, n);
        target = found[ix].end;
        direction = c + 1 < n ? ScrollStep::forward : ScrollStep::wrapped;
    }
    matcher.current_match_ix = ix;
    (void)cx.app().update(editor, [&](InputState& s, kui::Context<InputState>& ecx) {
        s.scroll_to(target, direction, ecx);
        ecx.notify();
    });
    (void)window;
    cx.notify();
}

bool SearchPanel::may_replace(const kui::App& app) {
    auto ed = editor.upgrade();
    if (ed && ed->read(app).replace_permitted)
        return true;
    replace_mode = false;
    return false;
}

void SearchPanel::replace_one(kui::Window& window, kui::Context<SearchPanel>& cx) {
    if (!may_replace(cx.app())) {
        cx.notify();
        return;
    }
    std::string replacement = replace_input.read(cx.app()).text();
    matcher.keep_current = true;
    const TextMatches& found = *matcher.matches();
    const std::size_t c = matcher.current_match_ix;
    if (c >= found.size())
        return;
    const ByteRange replaced = found[c];
    const std::size_t next = next_index(c, found.size());
    const std::size_t target = found[next].end;
    const ScrollStep direction = next > c ? ScrollStep::forward : ScrollStep::wrapped;
    matcher.current_match_ix = next;
    defer_editor_update(editor, window, cx.app(),
                        [replaced, target, direction, replacement = std::move(replacement)](
                            InputState& s, kui::Window& w, kui::Context<InputState>& ecx) {
                            const kui::Utf16Range range{s.rope().utf16_of_offset(replaced.start),
                                                        s.rope().utf16_of_offset(replaced.end)};
                            const bool edited = s.replace_text_in_range(range, replacement, w, ecx);
                            // The edit brings its own text into view; the view ends on the match
                            // that is now current, moved by the edit when it lies after it.
                            std::size_t shown = target;
                            if (edited && target >= replaced.end)
                                shown =
                                    target - (replaced.end - replaced.start) + replacement.size();
                            s.scroll_to(shown, direction, ecx);
                        });
}

void SearchPanel::replace_all(kui::Window& window, kui::Context<SearchPanel>& cx) {
    if (!may_replace(cx.app())) {
        cx.notify();
        return;
    }
    std::string replacement = replace_input.read(cx.app()).text();
    matcher.keep_current = true;
    std::shared_ptr<const TextMatches> found = matcher.matches();
    if (found->empty())
        return;
    defer_editor_update(editor, window, cx.app(),
                        [found, replacement = std::move(replacement)](
                            InputState& s, kui::Window& w, kui::Context<InputState>& ecx) {
                            std::string result = replaced_everywhere(s.text(), *found, replacement);
                            const kui::Utf16Range whole{0, s.rope().len_utf16()};
                            (void)s.replace_text_in_range(whole, result, w, ecx);
                            s.scroll_to(0, ScrollStep::forward, ecx);
                        });
}

void SearchPanel::close(kui::Window& window, kui::Context<SearchPanel>& cx) {
    open = false;
    if (auto ed = editor.upgrade())
        window.focus(ed->read(cx.app()).focus_handle);
    cx.notify();
}

}  // namespace orsolt::ui
