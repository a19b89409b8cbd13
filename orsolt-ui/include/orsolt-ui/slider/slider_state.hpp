#pragma once
// The model behind the kit's slider: one value or a start and an end, the range, the step, a
// linear or logarithmic scale, optional stops, and where the thumbs sit as fractions of the
// track. Pointer and key input change it and it tells its subscribers with SliderEvent: Change
// while the value moves, Commit when an interaction ends. Configuration mistakes (a logarithmic
// scale over a range that is not positive, a minimum above the maximum) stop the program: they
// are programming errors, never user input.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui-framework/context.hpp"

namespace orsolt::ui {

struct SliderValue {
    enum class Kind : std::uint8_t { Single = 0, Range = 1 };
    Kind kind = Kind::Single;
    float start = 0;  // a range's start; unused for a single value
    float end = 0;    // a range's end, or the single value

    static SliderValue single(float value) { return {Kind::Single, 0, value}; }
    static SliderValue range(float start, float end) { return {Kind::Range, start, end}; }
    bool is_range() const { return kind == Kind::Range; }
    friend bool operator==(const SliderValue&, const SliderValue&) = default;
};

enum class SliderScale : std::uint8_t { Linear = 0, Logarithmic = 1 };

struct SliderEvent {
    enum class Kind : std::uint8_t { Change = 0, Commit = 1 };
    Kind kind = Kind::Change;
    SliderValue value;
};

struct SliderBounds {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct SliderState {
    std::vector<float> stop_values{};
    float start_fraction = 0;
    float end_fraction = 0;
    SliderBounds bounds{};
    SliderValue current = SliderValue::single(0);
    float minimum = 0;
    float maximum = 100;
    float step_size = 1;
    SliderScale scale_kind = SliderScale::Linear;
    bool dragging = false;
    bool drag_is_start = false;
    // A thumb pressed and not moved yet (true: the start thumb): its first move drags it, while a
    // release without a move leaves the value and sends no event.
    std::optional<bool> pressed_thumb;
    // Whether moves of the held pointer drag a thumb: after a press on a thumb, or on the track
    // of a single value. A range's track only moves the nearer thumb to the press.
    bool follows_pointer = false;

    // ---- builders ----
    SliderState min(float x) &&;
    SliderState max(float x) &&;
    SliderState scale(SliderScale s) &&;
    SliderState step(float x) &&;
    SliderState default_value(SliderValue v) &&;
    // Keeps the finite stops inside the range in force now, sorted, without repeats.
    SliderState stops(std::vector<float> values) &&;

    // ---- use ----
    const SliderValue& value() const { return current; }
    void set_value(SliderValue v, kui::Context<SliderState>& cx);
    // The value the pointer chooses at fraction p of the track: the nearest stop (the lower on a
    // tie), else the value on the scale moved to the step grid counted from zero.
    float value_at_fraction(float p) const;
    void update_by_position(bool horizontal, float x, float y, bool is_start,
                            kui::Context<SliderState>& cx);
    // Keys "right"/"up", "left"/"down", "pageup", "pagedown", "home" and "end"; false for any
    // other key and for every key while refuse is set.
    bool handle_key(std::string_view key, bool is_start, bool refuse,
                    kui::Context<SliderState>& cx);
    void release(kui::Context<SliderState>& cx);

    // The thumbs' fractions recomputed from the value.
    void recompute_fractions();
    float fraction_of(float value) const;
};

}  // namespace orsolt::ui
