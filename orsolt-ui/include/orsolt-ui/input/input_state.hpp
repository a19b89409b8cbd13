#pragma once
// The state of one kit text input: its text, selection, composition, mask, number settings and
// edit history, and the editing steps that actions, the pointer and input methods run on it.
// The text input element (input_element.hpp) draws it and hands pointer and key input to it.

#include "orsolt-ui/highlighter/code_highlighting.hpp"
#include "orsolt-ui/history/edit_history.hpp"
#include "orsolt-ui/input/fold_map.hpp"
#include "orsolt-ui/input/input_mask.hpp"
#include "orsolt-ui/input/rope.hpp"
#include "orsolt-ui/input/rope_ext.hpp"
#include "orsolt-ui/input/text_wrapper.hpp"
#include "orsolt-ui/scroll/auto_scroll.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/text_system.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orsolt::ui {

class NativeContextMenu;
class PopupMenu;
class InputState;
class SearchPanel;

struct InputEvent {
    enum class Kind { change, press_enter, focus, blur };
    Kind kind = Kind::change;
    bool secondary = false;
    bool shift = false;
};

// Emitted when a requested number step was not made by the state itself (no number settings, or
// a result the validator or the mask refused): the application may step the value its own way.
struct NumberStepEvent {
    bool increment = false;
};

enum class InputModeKind { single_line, multi_line, code_editor };

// How wide an indent is: `size` spaces, or one TAB with hard tabs.
struct TabSize {
    std::size_t size = 2;
    bool hard_tabs = false;
    std::string indent_unit() const {
        return hard_tabs ? std::string("\t") : std::string(size, ' ');
    }
};

struct InputMode {
    InputModeKind kind = InputModeKind::single_line;
    std::size_t rows = 1;
    std::size_t min_rows = 1;
    std::size_t max_rows = 1;
    bool multi_line = false;  // the flag of the code editor mode
    bool soft_wrap = false;
    bool line_numbers = false;
    std::string language;
    TabSize tab_size;
};

// The scrolling by itself of a drag selection and its ticking task. A task has one owner, so a
// copy of an input's state starts idle.
struct InputAutoScroll {
    std::shared_ptr<AutoScrollState> state = std::make_shared<AutoScrollState>();
    kui::Task<> task;

    InputAutoScroll() = default;
    InputAutoScroll(const InputAutoScroll&) {}
    InputAutoScroll& operator=(const InputAutoScroll&) {
        auto_scroll_stop(*state, task);
        state = std::make_shared<AutoScrollState>();
        return *this;
    }
    InputAutoScroll(InputAutoScroll&&) = default;
    InputAutoScroll& operator=(InputAutoScroll&&) = default;
    ~InputAutoScroll() = default;
};

// How a scroll towards an offset moves: pointer placement uses `wrapped`.
enum class ScrollStep : std::uint8_t { backward = 0, forward = 1, wrapped = 2 };

// The caret's blink. Started when the input gains focus, it flips the caret every 500 ms;
// every edit and caret move pauses it with the caret shown, and 300 ms after the last pause it
// blinks on, hiding the caret first. Each timed step carries the epoch it was scheduled for and
// only forces the caret visible once the epoch has moved on (a later start, stop or pause).
struct BlinkCursor {
    static constexpr std::chrono::milliseconds blink_interval{500};
    static constexpr std::chrono::milliseconds pause_delay{300};

    bool visible = false;
    bool paused = false;
    std::size_t epoch = 0;
    std::optional<std::uint64_t> timer;  // the pending step

    bool caret_shown() const { return visible || paused; }
    void start(kui::Context<InputState>& cx);
    void stop(kui::Context<InputState>& cx);
    void pause(kui::Context<InputState>& cx);
    void blink(std::size_t for_epoch, kui::Context<InputState>& cx);

  private:
    void schedule(std::chrono::milliseconds delay, std::size_t for_epoch, bool resume,
                  kui::Context<InputState>& cx);
};

// A fixed step, or a function of (current value, increment) giving the step.
struct NumberSettings {
    using StepFn = std::function<double(double current, bool increment, kui::App& app)>;
    std::variant<double, StepFn> step = 1.0;
};

using TextValidator = std::function<bool(std::string_view)>;
using InputContextMenuBuilder =
    std::function<NativeContextMenu(NativeContextMenu, kui::Window&, kui::App&)>;

// One visible row as the element laid it out last frame: a whole line, or one soft-wrapped row.
struct LaidOutLine {
    std::size_t start = 0;  // byte offset of the row in the text
    std::size_t index = 0;  // line number counted from 0
    kui::ShapedLine shape;
    bool last_row = true;  // false for a soft-wrapped row that its line goes on after
};

// What the paint pass hands back for pointer handling: where the text and its lines were.
struct InputLayoutSummary {
    kui::Bounds bounds;
    kui::Point text_origin;        // top-left of the first line (scroll applied)
    kui::Pixels gutter_width = 0;  // the line numbers' column left of the text
    kui::Pixels line_height = 0;
    std::size_t first_line = 0;
    std::size_t first_row = 0;  // the display row of the first laid-out row
    std::vector<LaidOutLine> lines;
};

class InputState {
  public:
    // A single-line input with empty text; its history groups edits within one second.
    static InputState make(kui::Window& window, kui::Context<InputState>& cx);

    // ---- builder steps ----
    InputState placeholder(std::string text) &&;
    InputState default_value(std::string text) &&;
    // A code editor's text with the highlighter already made for it (see prepare_code_document):
    // the text is not parsed again on this thread. The input becomes a code editor of the
    // document's language (as `code_editor` makes one) unless it is one already.
    InputState prepared_value(PreparedCodeDocument document) &&;
    InputState multi_line(std::size_t rows, std::size_t min_rows, std::size_t max_rows) &&;
    InputState code_editor(std::string language) &&;
    InputState min_value(double v) &&;
    InputState max_value(double v) &&;
    InputState searchable(bool on) &&;
    InputState clean_on_escape(bool on) &&;
    InputState line_breaks_only_with_shift(bool on) &&;

    // ---- the text ----
    // Held in a rope, so that an edit and the lookups of a keystroke do not touch all of it.
    const Rope& rope() const { return text_; }
    std::size_t text_len() const { return text_.len(); }
    bool text_empty() const { return text_.empty(); }
    // The bytes of `range` (clamped to the text).
    std::string text_in(ByteRange range) const { return text_.slice(range.start, range.end); }
    // The whole text in one piece, for readers that need it so (a value handed on, a mask or
    // number check): made when first asked for after an edit and kept until the next one.
    const std::string& text() const;
    // The text as it is now, for work off the UI thread: it never changes, however the input is
    // edited later. It shares the rope's chunks, so it costs a list of chunks, made once after an
    // edit and shared by everyone who asks before the next, never a copy of the bytes.
    std::shared_ptr<const Rope> text_snapshot() const;

    // ---- fields ----
    std::string placeholder_text;
    // A code editor's syntax colours; none for fields and areas.
    std::shared_ptr<CodeHighlighting> highlighting;
    kui::FocusHandle focus_handle;
    ByteRange selected_range;
    bool selection_reversed = false;
    std::optional<ByteRange> marked_range;
    std::optional<ByteRange> selected_word_range;
    bool selecting = false;
    // A drag selection held near the top or bottom edge keeps the text scrolling, and the
    // selection follows to the character under the pointer's last position.
    InputAutoScroll auto_scroll;
    std::optional<kui::Point> drag_position;
    bool disabled = false;
    // Whether an edit tells subscribers of the change; a value set from outside never does.
    bool change_notifications = true;
    bool loading = false;  // the field shows a spinner in place of its clear button and glyph
    // The text is drawn as bullets and never leaves through the clipboard.
    bool is_masked = false;
    // The text was given whole by `default_value` rather than typed.
    bool text_replaced = false;
    // The caret sits at the end of a wrapped row (after End) rather than the start of the next.
    bool at_line_end = false;
    // Where a run of Up and Down presses aims: the x on the row (from the last layout) and the
    // byte column for rows not laid out, taken at `offset`; a cursor placed anywhere else
    // (a click, an edit) starts a new run.
    struct PreferredPosition {
        float x = 0;
        std::size_t column = 0;
        std::size_t offset = 0;
    };
    std::optional<PreferredPosition> preferred_position;
    bool context_menu_enabled = true;
    // Spaces and tabs are drawn with a mark over them.
    bool show_whitespace = false;
    // "input::Search" opens the find-and-replace bar, which may show its replace row.
    bool is_searchable = false;
    bool replace_permitted = true;
    // Escape empties the input (as one recorded edit) rather than reaching the views around it.
    bool cleans_on_escape = false;
    // Enter breaks a line of a multi-line input only with Shift held; without, it is left to
    // the views around the input, as in a single-line one.
    bool breaks_lines_only_with_shift = false;
    // Times the first layout and the first highlight of a new document, in microseconds of the
    // app's clock: each figure is measured once, while it is none.
    bool timing = false;
    std::optional<std::uint64_t> layout_duration_us;
    std::optional<std::uint64_t> highlight_duration_us;
    // The find-and-replace bar, made the first time "input::Search" runs; kept up to date with
    // every change of the text.
    std::optional<kui::Entity<SearchPanel>> search_panel;
    std::shared_ptr<const InputContextMenuBuilder> context_menu_builder;
    std::optional<double> min_value_;
    std::optional<double> max_value_;
    std::optional<NumberSettings> number_settings = NumberSettings{};
    TextValidator validate;
    InputMask input_mask;
    bool keeps_own_mask = false;
    std::uint8_t text_align = 0;  // 0 left, 1 centre, 2 right
    // The size of the input drawing this state, as it last rendered: the caret follows it.
    SizeStep size;
    // Empty rows a code editor scrolls on past its last row; none: three rows or half its view.
    std::optional<std::size_t> scroll_beyond_rows;
    BlinkCursor blink_cursor;
    kui::Point scroll_offset;  // zero or negative
    // Rows kept between the caret and the top and bottom edges of a multi-line input that does
    // not grow with its text; none: three rows from 24 visible rows on, else one.
    std::optional<std::size_t> scroll_margin_rows;
    kui::Size last_viewport_size;
    kui::Size last_content_size;
    // A multi-line input's own paddings in pixels, as its last render resolved them; its
    // scrollbar runs over them to the box's edges.
    kui::Edges<float> text_paddings;
    // Where a multi-line input's scrollbar lies and what it scrolls over, as the text element
    // placed them this frame (over the paddings to the box's edges, right of the line numbers);
    // none until the text is laid out, and every render of the field clears it.
    struct ScrollbarPlacement {
        kui::Point origin;
        kui::Size size;
        kui::Size content_size;
        kui::Point offset;
        bool vertical_only = false;  // lines wrap, so nothing scrolls sideways
    };
    std::optional<ScrollbarPlacement> scrollbar_placement;
    InputMode mode;
    EditHistory history;
    // A code editor's folds; empty elsewhere.
    FoldMap folds;
    // The soft-wrapped rows of every line (one per line while nothing wraps), and how the element
    // finds the breaks of a line at the wrap width.
    TextWrapper wrapper;
    LineBreaker line_breaker;
    std::optional<InputLayoutSummary> last_layout;
    // The selection the view last scrolled to show; a different one is followed once laid out.
    std::optional<ByteRange> followed_selection;
    // The context menu the input draws itself where the desktop shows none, and where.
    std::optional<kui::Entity<PopupMenu>> drawn_menu;
    kui::Point drawn_menu_at;

    // ---- queries ----
    std::size_t cursor() const;
    // The cursor's line and character column, without copying the text.
    CharPosition cursor_position() const;
    bool is_multi_line() const;
    // Whether long lines break at the text's width (so nothing scrolls sideways). Hidden text
    // keeps its lines whole: breaks found in the real text would show its widths.
    bool wraps_lines() const { return mode.soft_wrap && is_multi_line() && !is_masked; }
    std::size_t line_count() const { return line_starts_.size(); }
    std::size_t line_start(std::size_t line) const { return line_starts_.at(line); }
    std::size_t line_end(std::size_t line) const;
    // The end of what a line draws: before a CR that ends it.
    std::size_t drawn_line_end(std::size_t line) const;
    // The fold that hides `line` (a line strictly between a fold's first and last), if any.
    std::optional<FoldRange> fold_hiding(std::size_t line) const;
    std::size_t line_of(std::size_t offset) const;
    // The byte offset of a UTF-16 offset from an input method or a range from outside; one
    // between the halves of a surrogate pair gives the start of its character, one past the
    // text its end.
    std::size_t offset_of_utf16(std::size_t utf16) const;
    LinedText lined_text() const { return {text_, line_starts_}; }
    // Rows as shown: wrapped rows, less those inside folds.
    std::size_t display_row_count() const;
    std::size_t wrapped_row_of_display(std::size_t display_row) const;
    // The display row showing `offset` (a hidden offset shows on the row of its fold's start).
    std::size_t display_row_of_offset(std::size_t offset) const;
    // The display row showing a wrapped row (a row inside a fold shows on its fold's start).
    std::size_t display_row_of_wrapped_row(std::size_t row) const;
    ByteRange line_range_at(std::size_t offset) const;
    // What a double click at `offset` selects (see `word_range_in`).
    std::optional<ByteRange> word_range_at(std::size_t offset) const;
    std::size_t next_boundary(std::size_t offset) const;
    std::size_t previous_boundary(std::size_t offset) const;
    // Where Home and End go: the edges of the cursor's line, or in a soft-wrapping code editor
    // first the edges of its wrapped row.
    std::size_t start_of_line() const;
    std::size_t end_of_line() const;
    // The bytes of the wrapped row holding the cursor in a soft-wrapping code editor.
    std::optional<ByteRange> wrapped_row_at_cursor() const;
    std::size_t previous_word_start() const;
    std::size_t next_word_end() const;
    std::size_t index_for_mouse_position(kui::Point position) const;
    // Where `offset` falls in the bytes shown for the row that starts at `row_start` (0 before
    // the row): the same bytes for plain text, three per character ("•") for masked text.
    std::size_t shown_column(std::size_t row_start, std::size_t offset) const;
    // The text offset shown at `column` of the row that starts at `row_start`.
    std::size_t offset_of_shown_column(std::size_t row_start, std::size_t column) const;
    std::string selected_text() const;
    // The text with the mask removed.
    kui::SharedString unmasked_value() const;
    // The text as the field shows it, to assistive technology too: a bullet for each character
    // of masked text.
    std::string shown_text() const;

    // ---- editing ----
    // Replaces `range` (UTF-16; without one the marked text, else the selection) with `new_text`
    // as one recorded edit. A disabled input, and an edit of a single-line input whose result the
    // validator or the mask refuses, change nothing; the result says whether the edit was made.
    // A single-line input with a formatting mask then holds the whole text as the mask writes it.
    bool replace_text_in_range(std::optional<kui::Utf16Range> range, std::string_view new_text,
                               kui::Window& window, kui::Context<InputState>& cx);
    // Like replace_text_in_range, and marks the new text as being composed.
    void replace_and_mark_text_in_range(std::optional<kui::Utf16Range> range,
                                        std::string_view new_text,
                                        std::optional<kui::Utf16Range> selected,
                                        kui::Window& window, kui::Context<InputState>& cx);
    void unmark_text(kui::Context<InputState>& cx);
    // Records the edit about to replace `range` of the text with `replacement`.
    void push_history(ByteRange range, std::string_view replacement, kui::App& app);
    void undo(kui::Window& window, kui::Context<InputState>& cx);
    void redo(kui::Window& window, kui::Context<InputState>& cx);
    // Sets the text from outside, also while the input is disabled: checked and written by a
    // single-line input's validator and mask as typing is, but not recorded (the history is
    // cleared) and not told as a change. The new value is shown from its start, with the cursor
    // at its start in a multi-line input and at its end in a field.
    void set_value(std::string value, kui::Window& window, kui::Context<InputState>& cx);
    void step(bool increment, kui::Window& window, kui::Context<InputState>& cx);
    // Indent or outdent by one unit: at the cursor (`block` false and nothing selected), else
    // every line the selection touches. False, changing nothing, outside a multi-line input.
    bool indent(bool block, kui::Window& window, kui::Context<InputState>& cx);
    bool outdent(bool block, kui::Window& window, kui::Context<InputState>& cx);
    // Empties the field as one recorded edit (the clear button), also while it is disabled.
    void clean(kui::Window& window, kui::Context<InputState>& cx);
    void set_loading(bool on, kui::Context<InputState>& cx);
    // Shows the search panel of a searchable input (making it the first time), its query the
    // selected text when there is one; an input that is not searchable does nothing.
    void open_search(kui::Window& window, kui::Context<InputState>& cx);

    // ---- selection and cursor ----
    void select_to(std::size_t offset, kui::Context<InputState>& cx);
    // A selection step of the keys: `select_to`, then the view follows the selection's moving
    // end one row at a time while it lies in the band of rows at the top or bottom edge.
    void select_with_keys(std::size_t offset, kui::Context<InputState>& cx);
    void collapse_to(std::size_t offset, ScrollStep step, kui::Window& window,
                     kui::Context<InputState>& cx);
    void select_all(kui::Context<InputState>& cx);
    void scroll_to(std::size_t offset, ScrollStep step, kui::Context<InputState>& cx);
    void update_scroll_offset(std::optional<kui::Point> offset, kui::Context<InputState>& cx);
    // Shows the text from its start; a field also keeps that view rather than following its
    // cursor to the end.
    void reset_scroll(kui::Context<InputState>& cx);
    void update_cursor_context();

    // ---- handlers of actions, focus and the pointer ----
    void on_select_right(kui::Window& window, kui::Context<InputState>& cx);
    void on_select_left(kui::Window& window, kui::Context<InputState>& cx);
    void on_select_up(kui::Window& window, kui::Context<InputState>& cx);
    void on_select_down(kui::Window& window, kui::Context<InputState>& cx);
    void on_delete(kui::Window& window, kui::Context<InputState>& cx);
    void on_backspace(kui::Window& window, kui::Context<InputState>& cx);
    void on_delete_to_previous_word_start(kui::Window& window, kui::Context<InputState>& cx);
    void on_delete_to_next_word_end(kui::Window& window, kui::Context<InputState>& cx);
    void on_delete_to_end_of_line(kui::Window& window, kui::Context<InputState>& cx);
    void on_delete_to_beginning_of_line(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_left(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_right(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_up(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_down(kui::Window& window, kui::Context<InputState>& cx);
    // Page Up and Page Down: as many rows as fit in the text area.
    void on_move_page_up(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_page_down(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_home(kui::Window& window, kui::Context<InputState>& cx);
    void on_move_end(kui::Window& window, kui::Context<InputState>& cx);
    void on_copy(kui::Window& window, kui::Context<InputState>& cx);
    void on_cut(kui::Window& window, kui::Context<InputState>& cx);
    void on_paste(kui::Window& window, kui::Context<InputState>& cx);
    void on_enter(bool secondary, bool shift, kui::Window& window, kui::Context<InputState>& cx);
    // Ends a composition, keeping its text; then empties the input when it cleans on Escape,
    // else leaves the key to the views around the input.
    void on_escape(kui::Window& window, kui::Context<InputState>& cx);
    void on_focus(kui::Context<InputState>& cx);
    void on_blur(kui::Window& window, kui::Context<InputState>& cx);
    void on_mouse_down(const kui::MouseDownEvent& event, kui::Window& window,
                       kui::Context<InputState>& cx);
    void on_drag_move(kui::Point position, kui::Window& window, kui::Context<InputState>& cx);
    void on_mouse_up(kui::Context<InputState>& cx);
    // One step of the drag's scrolling by itself: `speed` pixels down (negative: up).
    bool auto_scroll_tick(float speed, kui::Context<InputState>& cx);

    // Wraps the text at the input's width from the next layout on, or stops wrapping it. Wrapped
    // text never scrolls sideways, so turning wrapping on brings the view back to the left edge.
    void set_soft_wrap(bool on, kui::Context<InputState>& cx);
    // Folds the foldable range starting on `line`, or unfolds the fold there.
    void toggle_fold(std::size_t line, kui::Context<InputState>& cx);
    // Re-wraps the text when the font, its size or the wrap width changed; says whether it did.
    bool set_wrap(const kui::Font& font, float font_size, std::optional<float> wrap_width,
                  LineBreaker breaker);
    // Takes the foldable ranges of a code editor's syntax tree once it describes the whole text,
    // and shows again the lines of a fold the tree no longer has.
    void refresh_foldable();
    // Keeps the line index in step with the text; the editing steps call it themselves.
    void reindex_lines();
    // The whole text replaced as given; the selection is left where it was.
    void replace_whole_text(std::string value);
    // After `replaced` (bytes before the edit) became `inserted_bytes` of new text: only the
    // lines of the edit are searched for line ends, the later ones shifted.
    void reindex_lines_after(ByteRange replaced, std::size_t inserted_bytes);

  private:
    struct MaskedEdit {
        std::string text;
        std::size_t cursor = 0;
    };
    bool refuses_single_line_text(std::string_view candidate) const;
    std::optional<MaskedEdit> masked_edit(std::string_view candidate, ByteRange target,
                                          std::size_t inserted_bytes) const;
    // Returns the edit in the byte and row/column terms the syntax tree takes.
    SyntaxEdit replace_bytes(ByteRange range, std::string_view new_text, kui::App& app);
    // Hands the new text to the search panel, so its matches refer to it.
    void follow_search(kui::Context<InputState>& cx);
    // What Enter inserts after the line break.
    std::string line_break_indentation() const;
    void show_context_menu(const kui::MouseDownEvent& event, std::size_t offset,
                           kui::Window& window, kui::Context<InputState>& cx);
    void move_vertically(std::ptrdiff_t rows, kui::Window& window, kui::Context<InputState>& cx);
    std::size_t rows_per_page() const;
    const LaidOutLine* laid_out_row(std::size_t display_row) const;
    void reindex_line_starts();
    void shift_line_starts(ByteRange replaced, std::size_t inserted_bytes);
    Rope text_;
    // The contiguous copy `text()` hands out, and whether an edit came after it was made.
    mutable std::string text_copy_;
    mutable bool text_copy_stale_ = false;
    // The snapshot `text_snapshot()` hands out; none until asked for after an edit.
    mutable std::shared_ptr<const Rope> text_snapshot_;
    std::vector<std::size_t> line_starts_{0};
    // A code editor's new document: its old tree is dropped, and the text is parsed afresh
    // (rather than as an edit of the old one) when it is next drawn.
    void reset_syntax_state(kui::Context<InputState>& cx);
    // The code editor mode for `language`, with a highlighter that has parsed nothing yet.
    void make_code_editor(std::string language);
    bool taking_value_ = false;
    bool replacing_document_ = false;
    // While text is being composed the mask checks it but does not write it yet.
    bool composing_ = false;
    // Keep the focus-in and focus-out subscriptions alive as long as the state.
    std::shared_ptr<kui::Subscription> focus_subscription_;
    std::shared_ptr<kui::Subscription> blur_subscription_;
    // Starts the caret blinking again when the window comes back to the front.
    std::shared_ptr<kui::Subscription> activation_subscription_;
};

// The input method seam: routes the platform's text input calls to an input state.
std::shared_ptr<kui::InputHandler> input_state_handler(kui::WeakEntity<InputState> state);

}  // namespace orsolt::ui
