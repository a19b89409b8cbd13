// A small interactive sample for judging the framework by eye and by hand: a scrollable list of
// laps, a text field, buttons with focus rings (tab moves between them), a lap chip to drag onto
// a drop zone (telemetry files dropped from the desktop land there too) and a tooltip.
//   kui_demo                     opens the window
//   kui_demo --png frame.png     writes one frame and exits
//   kui_demo --script frame.png  plays a short input sequence, then writes the frame after it

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui-framework/input_handler.hpp"
#include "ui-framework/ui.hpp"

using namespace kui;

namespace {

// Serves a single icon held in the program, so the demo needs no files on disk. An unknown path
// yields an empty optional, which is a successful answer without an asset and not a UiError.
class DemoAssets final : public AssetSource {
  public:
    std::expected<std::optional<AssetBytes>, UiError> load(std::string_view path) const override {
        if (path != "icons/star.svg")
            return std::nullopt;
        static const char star[] =
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='black' "
            "d='M12 2l3 7h7l-5.5 4.5 2 7.5-6.5-4.5-6.5 4.5 2-7.5L2 9h7z'/></svg>";
        return asset_bytes_of(star);
    }
    std::vector<std::string> list(std::string_view) const override { return {"icons/star.svg"}; }
};

// Tab order actions. main registers them and binds their keys in the "Demo" key context, and the
// root element in Demo::render sets that context and listens for them. All three places must
// agree.
struct TabNext : ActionOf<TabNext> {
    static constexpr std::string_view action_name = "demo::TabNext";
};
struct TabPrev : ActionOf<TabPrev> {
    static constexpr std::string_view action_name = "demo::TabPrev";
};

// What a drag from the chip carries. The drop zone picks its highlight and its drop handler by
// this type. The lap counts from one, unlike Demo::selected.
struct LapChip {
    int lap = 0;
};

constexpr std::size_t lap_count = 10'000;
Hsla accent() {
    return rgb(0x2f6fed);
}

// The byte offset of a UTF-16 offset in UTF-8 text.
std::size_t byte_at_utf16(const std::string& text, std::size_t u16) {
    // Steps over whole characters until enough units have passed. In "é😀", offset 1 gives byte 2.
    // Offset 2 falls inside the surrogate pair and gives byte 6, the end of the character, so the
    // text is never cut in the middle of one.
    std::size_t units = 0, i = 0;
    while (i < text.size() && units < u16) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the character. Those of four bytes lie outside the
        // basic plane and take two UTF-16 units, all others one.
        std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        units += n == 4 ? 2 : 1;
        i += n;
    }
    // A truncated last character would carry i past the end, so the result is capped. Offsets
    // beyond the text also end up at its size.
    return std::min(i, text.size());
}

// Counts by lead bytes as above, so the text must begin at a character boundary. "aé😀" is 7 bytes
// long and 4 units.
std::size_t utf16_length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

// Small dark label, used both as the picture under the pointer while the chip is dragged and as
// the tooltip of the reset button.
struct Swatch {
    SharedString text;
    AnyElement render(Window&, Context<Swatch>&) {
        return into_any(div()
                            .px(px(8))
                            .py(px(4))
                            .rounded(px(4))
                            .bg(rgb(0x222733))
                            .text_color(white())
                            .text_size(px(12))
                            .child(text));
    }
};

// Root view and the whole state of the demo. The elements are rebuilt from these fields on each
// render. Callbacks hold a weak handle, change the fields inside app.update and call notify so
// that the change gets drawn.
struct Demo {
    // Counts from zero; the labels add one.
    std::size_t selected = 0;
    // UTF-8 text, including whatever an input method is still composing at its end.
    std::string field = "";
    // The text being composed, which edit has also appended to field. Its size in bytes is what
    // the next edit cuts off the end. An empty string here still counts as composing, unlike no
    // value.
    std::optional<std::string> marked;
    // Grows with each drop, but the zone shows only the last entry.
    std::vector<std::string> dropped;
    int clicks = 0;
    // The focus handles live in the view, not in the elements, so focus outlasts the rebuilding of
    // the tree.
    FocusHandle field_focus = FocusHandle().tab_stop(true);
    // One handle for each button in render, matched by the index passed to button().
    std::vector<FocusHandle> buttons = {FocusHandle().tab_stop(true), FocusHandle().tab_stop(true),
                                        FocusHandle().tab_stop(true)};
    UniformListScrollHandle list_scroll;

    AnyElement render(Window& window, Context<Demo>& cx);
    Div lap_list(Context<Demo>& cx);
    Div text_field(Window& window, Context<Demo>& cx);
    Div button(std::size_t index, SharedString label, Window& window, Context<Demo>& cx);
    Div drag_row(Context<Demo>& cx);
};

// The text field's handler for typing and input methods: ranges in UTF-16 units.
class FieldInput final : public InputHandler {
  public:
    // A new handler is made whenever the canvas in text_field runs, so it keeps no state beyond
    // this handle. The handle is weak, so the handler does not keep the view alive and each method
    // has to cope with a view that is gone.
    explicit FieldInput(WeakEntity<Demo> demo) : demo_(std::move(demo)) {}
    // The field has no movable caret: the selection is always empty and sits at the end of the
    // text, or at 0 once the view is gone.
    std::optional<Utf16Selection> selected_text_range(Window&, App& app) override {
        std::size_t end = length(app);
        return Utf16Selection{{end, end}, false};
    }
    std::optional<Utf16Range> marked_text_range(Window&, App& app) override {
        auto d = demo_.upgrade();
        if (!d || !app.read(*d).marked)
            return std::nullopt;
        // Composed text sits at the end, so its range is counted back from there. With field
        // "Monza" and "za" marked, the range is 3 to 5.
        std::size_t all = utf16_length(app.read(*d).field);
        return Utf16Range{all - utf16_length(*app.read(*d).marked), all};
    }
    std::optional<std::string> text_for_range(Utf16Range r, std::optional<Utf16Range>& adjusted,
                                              Window&, App& app) override {
        auto d = demo_.upgrade();
        if (!d)
            return std::nullopt;
        const std::string& t = app.read(*d).field;
        std::size_t a = byte_at_utf16(t, r.start), b = byte_at_utf16(t, r.end);
        // Reports the range that was really used, since the byte offsets may have moved to a
        // character boundary. Asking for 0 to 2 of "a😀" returns the whole text and an adjusted
        // range of 0 to 3.
        adjusted = Utf16Range{utf16_length(t.substr(0, a)), utf16_length(t.substr(0, b))};
        return t.substr(a, b - a);
    }
    // The requested range is ignored, because edits in this field happen only at the end. The text
    // is committed, so nothing stays marked.
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&,
                               App& app) override {
        edit(app, text, false);
    }
    // As above, but the text stays marked, so the next edit replaces it. Both ranges are ignored.
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                        std::optional<Utf16Range>, Window&, App& app) override {
        edit(app, text, true);
    }
    // Accepts the composed text as it stands: it remains in field, and the next edit appends
    // instead of replacing it.
    void unmark_text(Window&, App& app) override {
        (void)app.update(demo_, [](Demo& d, Context<Demo>& cx) {
            d.marked.reset();
            cx.notify();
        });
    }
    // No position of the drawn text is kept here, so neither this nor the lookup by point has an
    // answer.
    std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) override {
        return std::nullopt;
    }
    std::optional<std::size_t> character_index_for_point(Point, Window&, App&) override {
        return std::nullopt;
    }

  private:
    std::size_t length(App& app) {
        auto d = demo_.upgrade();
        return d ? utf16_length(app.read(*d).field) : 0;
    }
    // New text replaces the text being composed (always at the end in this small field).
    void edit(App& app, std::string_view text, bool mark) {
        (void)app.update(demo_, [&](Demo& d, Context<Demo>& cx) {
            // Cut first, then append. With "Mon" in the field and "n" marked, committing "nz"
            // shortens it to "Mo" and gives "Monz". Both sizes are in bytes, so they match for any
            // characters.
            if (d.marked)
                d.field.resize(d.field.size() - d.marked->size());
            d.field += text;
            d.marked.reset();
            if (mark)
                d.marked = std::string(text);
            cx.notify();
        });
    }
    WeakEntity<Demo> demo_;
};

Div Demo::lap_list(Context<Demo>& cx) {
    auto weak = cx.weak_entity();
    // Copied, because the row builder below outlives this call and should not reach into the view.
    // Selecting another lap notifies, and the next render passes a fresh copy.
    std::size_t chosen = selected;
    return div()
        .w(px(240))
        .h(px(300))
        .rounded(px(6))
        .border_1()
        .border_color(rgb(0xd0d4dc))
        .bg(white())
        .overflow_hidden()
        .child(uniform_list(
                   "laps", lap_count,
                   [weak, chosen](std::size_t start, std::size_t end, Window&, App&) {
                       // Builds only the rows asked for, about a dozen at 24 px each in a list 300
                       // px high, out of 10,000.
                       std::vector<AnyElement> rows;
                       for (std::size_t i = start; i < end; ++i) {
                           bool on = i == chosen;
                           // The id follows the lap number, so a row keeps its identity while
                           // scrolling. Position and set size are given explicitly because only
                           // the visible rows exist as elements. Row 12 reads "Lap 13   1:42.112";
                           // 100 + i % 900 keeps the fraction at three digits.
                           rows.push_back(into_any(
                               div()
                                   .id(ElementId("lap", i))
                                   .w_full()
                                   .h(px(24))
                                   .px(px(8))
                                   .flex()
                                   .items_center()
                                   .text_size(px(13))
                                   .bg(on ? rgb(0xdce7ff) : white())
                                   .hover([](StyleRefinement s) { return s.bg(rgb(0xf0f4fb)); })
                                   .role(AccessRole::list_item)
                                   .aria_selected(on)
                                   .aria_position_in_set(static_cast<int>(i) + 1,
                                                         static_cast<int>(lap_count))
                                   .on_click([weak, i](const ClickEvent&, Window&, App& app) {
                                       (void)app.update(weak, [&](Demo& d, Context<Demo>& c) {
                                           d.selected = i;
                                           c.notify();
                                       });
                                   })
                                   .child("Lap " + std::to_string(i + 1) + "   1:4" +
                                          std::to_string(i % 10) + "." +
                                          std::to_string(100 + i % 900))));
                       }
                       return rows;
                   })
                   .track_scroll(list_scroll)
                   .size_full());
}

Div Demo::text_field(Window& window, Context<Demo>& cx) {
    bool focused = field_focus.is_focused(window);
    auto weak = cx.weak_entity();
    FocusHandle focus = field_focus;
    // The placeholder shows only while the field is empty and unfocused. An empty field with focus
    // shows just the caret bar.
    std::string shown = field.empty() && !focused ? "Track name" : field;
    return div()
        .id("field")
        .w(px(300))
        .h(px(32))
        .px(px(8))
        .flex()
        .items_center()
        .rounded(px(4))
        .border(px(focused ? 2 : 1))
        .border_color(focused ? accent() : rgb(0xb8bfcc))
        .bg(white())
        .cursor(CursorStyle::ibeam)
        .track_focus(field_focus)
        .role(AccessRole::text_input)
        .aria_label("Track name")
        .aria_text_value(SharedString(field))
        .on_mouse_down(MouseButton::left,
                       [focus](const MouseDownEvent&, Window& w, App&) { w.focus(focus); })
        .on_key_down([weak](const KeyDownEvent& e, Window& w, App& app) {
            // Other keys pass through untouched, so tab can still reach its binding; typed text
            // comes in through FieldInput.
            if (e.keystroke.key != "backspace")
                return;
            (void)app.update(weak, [](Demo& d, Context<Demo>& c) {
                // Removes one whole UTF-8 character: first the continuation bytes (10xxxxxx), then
                // the lead byte. For "é", stored as C3 A9, the loop drops A9 and the last pop
                // drops C3; for "a" the loop does nothing.
                while (!d.field.empty() &&
                       (static_cast<unsigned char>(d.field.back()) & 0xc0) == 0x80)
                    d.field.pop_back();
                // pop_back on an empty string is undefined, and the field may have been empty from
                // the start.
                if (!d.field.empty())
                    d.field.pop_back();
                c.notify();
            });
            // Backspace has been dealt with here, so it goes no further up the tree.
            w.stop_propagation();
        })
        .child(div()
                   .text_size(px(14))
                   .text_color(field.empty() ? rgb(0x9aa1ad) : rgb(0x1d2330))
                   .child(shown + (focused ? "|" : "")))
        .child(canvas([weak, focus](Bounds, Window& w, App&) {
                   // The canvas has no size and is there only for its callback, which gives the
                   // field a place to register its input handler with the window.
                   w.handle_input(focus, std::make_shared<FieldInput>(weak));
               }).size(px(0)));
}

// The index selects both the focus handle and the element id. It is not checked, so it must be
// below the size of buttons.
Div Demo::button(std::size_t index, SharedString label, Window& window, Context<Demo>& cx) {
    // Focus changes only the colour of the border. Its width is 2 px either way, so nothing shifts
    // when focus moves.
    bool focused = buttons[index].is_focused(window);
    auto weak = cx.weak_entity();
    return div()
        .id(ElementId("button", index))
        .w(px(100))
        .h(px(32))
        .flex()
        .items_center()
        .justify_center()
        .rounded(px(6))
        .bg(accent())
        .text_color(white())
        .text_size(px(13))
        // The focus ring: an outline just outside the button while it has keyboard focus.
        .border(px(2))
        .border_color(focused ? rgb(0xffb020) : accent())
        .hover([](StyleRefinement s) { return s.bg(rgb(0x2559c7)); })
        .active([](StyleRefinement s) { return s.bg(rgb(0x1b438f)); })
        .cursor_pointer()
        .track_focus(buttons[index])
        .role(AccessRole::button)
        .aria_label(label)
        .on_click([weak](const ClickEvent&, Window&, App& app) {
            (void)app.update(weak, [](Demo& d, Context<Demo>& c) {
                // The three buttons share this counter, and a click does nothing else, whatever
                // the label says.
                ++d.clicks;
                c.notify();
            });
        })
        .child(label);
}

// The chip's payload is fixed at render time from the selected lap. Selecting another lap
// notifies, which rebuilds the chip with the new number.
Div Demo::drag_row(Context<Demo>& cx) {
    auto weak = cx.weak_entity();
    std::string zone = dropped.empty() ? "Drop a lap or a file here" : "Dropped: " + dropped.back();
    return div()
        .flex()
        .items_center()
        .gap(px(16))
        .child(div()
                   .id("chip")
                   .w(px(80))
                   .h(px(28))
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded(px(14))
                   .bg(rgb(0x1f9d55))
                   .text_color(white())
                   .text_size(px(13))
                   .cursor(CursorStyle::open_hand)
                   .on_drag(LapChip{static_cast<int>(selected) + 1},
                            [](const LapChip& chip, Point, Window&, App& app) {
                                // The preview is built from the payload and not from the view, so
                                // it shows the lap that is really being dragged.
                                return to_any_view(app.new_entity_with(
                                    Swatch{SharedString("Lap " + std::to_string(chip.lap))}));
                            })
                   .child("Lap " + std::to_string(selected + 1)))
        .child(div()
                   .id("zone")
                   .w(px(240))
                   .h(px(60))
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded(px(6))
                   .border(px(2))
                   .border_color(rgb(0xb8bfcc))
                   .text_size(px(13))
                   .text_color(rgb(0x555b66))
                   .drag_over<LapChip>([](StyleRefinement s) {
                       // Each payload type has its own highlight, green for a lap and the accent
                       // colour for files, so the zone shows what it is about to accept.
                       return s.border_color(rgb(0x1f9d55)).bg(rgb(0xe8f7ee));
                   })
                   .drag_over<ExternalPaths>(
                       [](StyleRefinement s) { return s.border_color(accent()).bg(rgb(0xeef3ff)); })
                   .on_drop<LapChip>([weak](const LapChip& chip, Window&, App& app) {
                       (void)app.update(weak, [&](Demo& d, Context<Demo>& c) {
                           d.dropped.push_back("lap " + std::to_string(chip.lap));
                           c.notify();
                       });
                   })
                   .on_drop<ExternalPaths>([weak](const ExternalPaths& files, Window&, App& app) {
                       (void)app.update(weak, [&](Demo& d, Context<Demo>& c) {
                           // Keeps the part after the last slash: "/data/run1.csv" becomes
                           // "run1.csv". Without a slash, find_last_of returns npos, and npos + 1
                           // wraps to 0, which keeps the whole name.
                           for (const std::string& f : files.paths)
                               d.dropped.push_back(f.substr(f.find_last_of('/') + 1));
                           c.notify();
                       });
                   })
                   .child(zone));
}

// The key context and both action listeners sit on the root, so tab works wherever focus is inside
// the window's tree.
AnyElement Demo::render(Window& window, Context<Demo>& cx) {
    return into_any(
        div()
            .size_full()
            .flex()
            .flex_col()
            .gap(px(12))
            .p(px(16))
            .bg(rgb(0xeef0f4))
            .key_context("Demo")
            .on_action<TabNext>([](const TabNext&, Window& w, App&) { w.focus_next(); })
            .on_action<TabPrev>([](const TabPrev&, Window& w, App&) { w.focus_prev(); })
            .child(div()
                       .h(px(28))
                       .flex()
                       .items_center()
                       .gap(px(8))
                       .text_size(px(20))
                       .font_weight(700)
                       .child(svg().path("icons/star.svg").size(px(18)).text_color(accent()))
                       .child("Kelvanor UI"))
            .child(div()
                       .flex()
                       .gap(px(16))
                       .child(lap_list(cx))
                       .child(div()
                                  .flex()
                                  .flex_col()
                                  .gap(px(12))
                                  .child(text_field(window, cx))
                                  .child(div()
                                             .flex()
                                             .gap(px(8))
                                             .child(button(0, "Zoom in", window, cx))
                                             .child(button(1, "Zoom out", window, cx))
                                             .child(button(2, "Reset", window, cx)
                                                        .tooltip([](Window&, App& app) {
                                                            // The label entity is created when the tooltip is
                                                            // asked for, not with each render of the button.
                                                            return to_any_view(app.new_entity_with(
                                                                Swatch{"Back to the whole lap"}));
                                                        })))
                                  .child(drag_row(cx))
                                  .child(div()
                                             .text_size(px(12))
                                             .text_color(rgb(0x555b66))
                                             .child("Selected lap " + std::to_string(selected + 1) +
                                                    ", buttons clicked " + std::to_string(clicks) +
                                                    " times")))));
}

// Builds the keystroke for one ASCII character: 'M' gives key "m", key_char "M" and shift held.
// The casts matter because tolower and isupper are undefined for negative char values.
Keystroke typed(char c) {
    Keystroke k;
    k.key = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    k.key_char = std::string(1, c);
    k.modifiers.shift = std::isupper(static_cast<unsigned char>(c)) != 0;
    return k;
}

// Clicks a list row, scrolls the list, types into the field, tabs to a button, drags the lap
// chip onto the drop zone and rests on the reset button until its tooltip shows.
void play_script(App& app, WindowHandle handle) {
    // Runs one input inside a window update and then redraws if anything changed, so the next
    // input meets the layout that resulted from this one.
    auto step = [&](auto&& f) {
        (void)app.update_window(handle, [&](Window& w, App& a) {
            f(w);
            if (w.needs_draw())
                w.draw(a);
        });
    };
    // Draws the first frame, so that the click below has elements to hit.
    step([](Window&) {});
    // The coordinates in this script follow from the sizes set in render and must change with
    // them. The list begins at y = 56 (16 padding, 28 title, 12 gap), so y = 120 falls on its
    // third row, Lap 3. Pressing and releasing at one point makes the click.
    step([](Window& w) { w.dispatch_mouse_down({MouseButton::left, {60, 120}, {}, 1}); });
    step([](Window& w) { w.dispatch_mouse_up({MouseButton::left, {60, 120}, {}, 1}); });
    step([](Window& w) {
        // Two rows of 24 px.
        w.dispatch_scroll_wheel({{100, 200}, ScrollDelta::pixels({0, -48}), {}});
    });
    // Inside the text field, which spans x 272 to 572 and y 56 to 88; the click gives it focus for
    // the typing that follows.
    step([](Window& w) { w.dispatch_mouse_down({MouseButton::left, {400, 70}, {}, 1}); });
    step([](Window& w) { w.dispatch_mouse_up({MouseButton::left, {400, 70}, {}, 1}); });
    for (char c : std::string("Monza"))
        step([c](Window& w) { w.dispatch_keystroke({typed(c), false}); });
    Keystroke tab = *Keystroke::parse("tab");
    step([&](Window& w) { w.dispatch_keystroke({tab, false}); });
    // The chip covers x 272 to 352 and y 160 to 188. The first move stays on it while the button
    // is held, to begin the drag; the second enters the drop zone, which starts at x = 368, and
    // the release there drops the lap.
    step([](Window& w) { w.dispatch_mouse_down({MouseButton::left, {310, 174}, {}, 1}); });
    step([](Window& w) { w.dispatch_mouse_move({{330, 178}, MouseButton::left, {}}); });
    step([](Window& w) { w.dispatch_mouse_move({{460, 175}, MouseButton::left, {}}); });
    step([](Window& w) { w.dispatch_mouse_up({MouseButton::left, {460, 175}, {}, 1}); });
    // Over the reset button, x 488 to 588, with no mouse button held, so this is a hover and not a
    // drag.
    step([](Window& w) { w.dispatch_mouse_move({{530, 115}, std::nullopt, {}}); });
    // The script's clock stands still unless it is advanced, so the wait for the tooltip is
    // skipped by hand. The order matters: move the clock, run the tasks that have come due, then
    // draw the result in a last empty step.
    app.test_clock()->advance(std::chrono::milliseconds(600));
    app.foreground().run_ready();
    step([](Window&) {});
}

}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    bool script = false;
    // Stops one short of the end, so argv[i + 1] exists. A flag given last, without a file name,
    // is ignored and the window opens as usual.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0 || std::strcmp(argv[i], "--script") == 0) {
            png = argv[i + 1];
            script = std::strcmp(argv[i], "--script") == 0;
        }
    }
    // Writing a picture needs no visible window. Only the script gets the manual clock, which
    // play_script requires.
    App app(AppOptions{.headless = png != nullptr, .manual_clock = script});
    // Assets, actions and keys are set up before the window opens, so its first frame already has
    // them.
    app.set_asset_source(std::make_shared<DemoAssets>());
    register_action<TabNext>(app);
    register_action<TabPrev>(app);
    app.bind_keys(
        {key_binding("tab", TabNext{}, "Demo"), key_binding("shift-tab", TabPrev{}, "Demo")});
    WindowOptions options;
    options.title = "Kelvanor UI demo";
    options.size = {760, 380};
    auto window = app.open_window(
        options, [](Window&, App& app) { return to_any_view(app.new_entity_with(Demo{})); });
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().message.c_str());
        return 1;
    }
    if (png) {
        if (script)
            play_script(app, *window);
        // The result has two layers: the outer one tells whether the window could be updated, the
        // inner one whether the picture was saved. A failure in either ends with exit code 1.
        auto saved =
            app.update_window(*window, [&](Window& w, App& a) { return w.save_png(png, a); });
        if (!saved || !*saved) {
            std::fprintf(stderr, "could not write %s\n", png);
            return 1;
        }
        return 0;
    }
    app.run();
    return 0;
}
