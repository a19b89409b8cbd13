#pragma once
// The text input handler: what a text field gives the window so the platform's input methods
// (composition of CJK text, dead keys, dictation) can read and edit its text. Ranges count UTF-16
// code units, as input methods do. A field registers its handler while it paints, under its focus
// handle; the handler is used only while that handle has focus.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui-framework/entity.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {

class Window;
class App;

// A text input painted in a frame: the entity holding its state, and whether it had focus.
struct PaintedTextInput {
    EntityId state = 0;
    bool focused = false;
    friend bool operator==(const PaintedTextInput&, const PaintedTextInput&) = default;
};

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t length() const { return end > start ? end - start : 0; }
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct Utf16Selection {
    Utf16Range range;
    // The selection's head is at its start.
    bool reversed = false;
};

class InputHandler {
  public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Selection> selected_text_range(Window& window, App& app) = 0;
    // The text being composed, if any.
    virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
    // The text of `range`; ends beyond the text stand for its end, and an end inside a character
    // for that character's start. `adjusted_range` is told the range actually read.
    virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                      std::optional<Utf16Range>& adjusted_range,
                                                      Window& window, App& app) = 0;
    // Replaces `range` (without one: the marked text, else the selection) and ends composition.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                       Window& window, App& app) = 0;
    // Replaces like replace_text_in_range and marks the new text as being composed;
    // `selected` is the selection within the new text.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                                std::string_view text,
                                                std::optional<Utf16Range> selected, Window& window,
                                                App& app) = 0;
    virtual void unmark_text(Window& window, App& app) = 0;
    // Where the range is drawn, in window pixels (input methods place their popup by it).
    virtual std::optional<Bounds> bounds_for_range(Utf16Range range, Window& window, App& app) = 0;
    virtual std::optional<std::size_t> character_index_for_point(Point point, Window& window,
                                                                 App& app) = 0;
    // The field hides what is typed (a password): input methods are asked not to learn,
    // predict or show its text.
    virtual bool hides_text(Window&, App&) { return false; }
};

}  // namespace kui
