/*
 * Maps a slider's values to fractions of its track and back, and applies pointer and keyboard
 * edits. The builder methods take the state by rvalue and return it, checking their arguments
 * against the bounds held at that moment, so call order matters. A pointer position passes through
 * value_at_fraction and moved, and a key goes straight to a target value and then moved. Whatever
 * sets `current` must also refresh start_fraction and end_fraction, because the next drag clamps
 * against them. A drag emits Change per update and Commit on release, while a key press that
 * changes the value emits both.
 */
#include "orsolt-ui/slider/slider_state.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui-framework/fatal.hpp"

namespace orsolt::ui {
namespace {

constexpr std::string_view clamp_assertion = "assertion failed: min <= max";

// NaN bounds are tested by name because lo > hi is false for them, and std::clamp requires lo <=
// hi.
float checked_clamp(float v, float lo, float hi) {
    if (std::isnan(lo) || std::isnan(hi) || lo > hi)
        kui::fatal(clamp_assertion);
    return std::clamp(v, lo, hi);
}

float clamp_unit(float f) {
    if (std::isnan(f))
        return f;
    return std::clamp(f, 0.0F, 1.0F);
}

// The stored value after a thumb moved to v: a range keeps start <= end.
SliderValue moved(const SliderValue& value, float v, bool is_start) {
    if (!value.is_range())
        return SliderValue::single(v);
    // A thumb stops at the other one instead of swapping with it: in 20..60, moving the start to
    // 75 gives 60..60. NaN also puts the moved thumb on the other.
    if (is_start)
        return SliderValue::range(std::isnan(v) ? value.end : std::min(v, value.end), value.end);
    return SliderValue::range(value.start, std::isnan(v) ? value.start : std::max(v, value.start));
}

// Multiples are counted from zero, not from the minimum: with step 10, 12 becomes 10 whatever the
// minimum is.
float rounded_to_step(float v, float step) {
    return std::round(v / step) * step;
}

}  // namespace

float SliderState::fraction_of(float value) const {
    // Clamping affects the fraction only, and `current` keeps the value it was given.
    const float c = checked_clamp(value, minimum, maximum);
    // Equal ratios take equal track length: with bounds 1..1000, the value 10 sits at log 10 / log
    // 1000, a third of the way.
    if (scale_kind == SliderScale::Logarithmic)
        return clamp_unit(std::log(c / minimum) / std::log(maximum / minimum));
    // Equal bounds would otherwise divide by zero.
    if (maximum - minimum <= 0)
        return 0;
    return (c - minimum) / (maximum - minimum);
}

void SliderState::recompute_fractions() {
    if (current.is_range()) {
        start_fraction = fraction_of(current.start);
        end_fraction = fraction_of(current.end);
    } else {
        // A single value lives in `end`. The zero start leaves its thumb the whole track, since
        // update_by_position uses start_fraction as the lower limit.
        start_fraction = 0;
        end_fraction = fraction_of(current.end);
    }
}

SliderState SliderState::min(float x) && {
    if (scale_kind == SliderScale::Logarithmic) {
        // Written as a negated comparison so that NaN is refused too.
        if (!(x > 0))
            kui::fatal("`min` must be greater than 0 for SliderScale::Logarithmic");
        if (!(x < maximum))
            kui::fatal("`min` must be less than `max` for Logarithmic scale");
    }
    minimum = x;
    // This is fatal if the new minimum exceeds the current maximum, on a linear scale as well. To
    // go from 0..100 to 200..300, call max(300) before min(200).
    recompute_fractions();
    return std::move(*this);
}

SliderState SliderState::max(float x) && {
    if (scale_kind == SliderScale::Logarithmic && !(x > minimum))
        kui::fatal("`max` must be greater than `min` for Logarithmic scale");
    maximum = x;
    recompute_fractions();
    return std::move(*this);
}

// Logarithmic needs bounds that already satisfy 0 < min < max, so set them before switching the
// scale.
SliderState SliderState::scale(SliderScale s) && {
    if (s == SliderScale::Logarithmic) {
        if (!(minimum > 0))
            kui::fatal("`min` must be greater than 0 for Logarithmic scale");
        if (!(maximum > minimum))
            kui::fatal("`max` must be greater than `min` for Logarithmic scale");
    }
    scale_kind = s;
    recompute_fractions();
    return std::move(*this);
}

SliderState SliderState::step(float x) && {
    step_size = x;
    return std::move(*this);
}

SliderState SliderState::default_value(SliderValue v) && {
    current = v;
    recompute_fractions();
    return std::move(*this);
}

// Stops are filtered by the bounds of this moment, and later min or max calls do not filter them
// again. With 0..100, {50, 10, 50, 120} becomes {10, 50}. The sorted order is what the binary
// searches in handle_key rely on.
SliderState SliderState::stops(std::vector<float> values) && {
    std::erase_if(values, [&](float v) { return !std::isfinite(v) || v < minimum || v > maximum; });
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    stop_values = std::move(values);
    return std::move(*this);
}

// Redraws without emitting Change or Commit, so listeners hear only of user edits.
void SliderState::set_value(SliderValue v, kui::Context<SliderState>& cx) {
    current = v;
    recompute_fractions();
    cx.notify();
}

float SliderState::value_at_fraction(float p) const {
    p = std::clamp(p, 0.0F, 1.0F);
    if (!stop_values.empty()) {
        if (stop_values.size() == 1)
            return stop_values.front();
        const bool log = scale_kind == SliderScale::Logarithmic;
        if (!log && maximum - minimum <= 0)
            return stop_values.front();
        // Stops are compared by distance along the track, not by value. With bounds 1..1000 on a
        // logarithmic scale and stops 1, 10 and 1000, p = 0.5 picks 10, which sits at 0.33. A tie
        // keeps the lower stop.
        float best = stop_values.front();
        float best_distance = INFINITY;
        for (float stop : stop_values) {
            const float f = log ? clamp_unit(std::log(stop / minimum) / std::log(maximum / minimum))
                                : (stop - minimum) / (maximum - minimum);
            const float distance = std::fabs(f - p);
            if (distance < best_distance) {
                best = stop;
                best_distance = distance;
            }
        }
        return best;
    }
    // With bounds 1..1000 on a logarithmic scale, p = 0.5 gives about 31.6, which step 1 rounds to
    // 32. The clamp absorbs rounding error from pow.
    float v = scale_kind == SliderScale::Logarithmic
                  ? checked_clamp(minimum * std::pow(maximum / minimum, p), minimum, maximum)
                  : minimum + p * (maximum - minimum);
    return rounded_to_step(v, step_size);
}

void SliderState::update_by_position(bool horizontal, float x, float y, bool is_start,
                                     kui::Context<SliderState>& cx) {
    dragging = true;
    drag_is_start = is_start;
    const float length = horizontal ? bounds.width : bounds.height;
    // A vertical track counts from its bottom edge: with y 100 and height 200, a pointer at 250
    // has offset 50, a fraction of 0.25.
    const float offset = horizontal ? x - bounds.x : bounds.y + bounds.height - y;
    if (length < 0)
        kui::fatal(clamp_assertion);
    if (length == 0)
        return;  // not laid out yet: no position on the track
    float f = std::clamp(offset, 0.0F, length) / length;
    f = is_start ? std::clamp(f, 0.0F, end_fraction) : std::clamp(f, start_fraction, 1.0F);
    const float v = value_at_fraction(f);
    // With stops the thumb snaps to the chosen stop's fraction. Without them it stays under the
    // pointer while the value is rounded: in 0..100 with step 10, 0.47 stores 50.
    if (!stop_values.empty()) {
        if (scale_kind == SliderScale::Logarithmic)
            f = clamp_unit(std::log(v / minimum) / std::log(maximum / minimum));
        else
            f = maximum - minimum <= 0 ? 0 : (v - minimum) / (maximum - minimum);
    }
    (is_start ? start_fraction : end_fraction) = f;
    current = moved(current, v, is_start);
    cx.emit(SliderEvent{SliderEvent::Kind::Change, current});
    cx.notify();
}

// Returns true for a recognised key even if the value stays the same, and false for other keys or
// when refused.
bool SliderState::handle_key(std::string_view key, bool is_start, bool refuse,
                             kui::Context<SliderState>& cx) {
    if (refuse)
        return false;
    const float c = current.is_range() && is_start ? current.start : current.end;
    const auto& s = stop_values;
    auto first_above = [&] { return std::upper_bound(s.begin(), s.end(), c); };
    auto last_below = [&] { return std::lower_bound(s.begin(), s.end(), c); };  // one past
    std::optional<float> target;
    if (key == "right" || key == "up") {
        target = s.empty() ? c + step_size : (first_above() == s.end() ? s.back() : *first_above());
    } else if (key == "left" || key == "down") {
        target = s.empty() ? c - step_size
                           : (last_below() == s.begin() ? s.front() : *(last_below() - 1));
    } else if (key == "pageup") {
        if (s.empty()) {
            target = c + 10 * step_size;
        } else {
            const auto above = first_above();
            // The next stop above plus four more, capped at the last: from index 2 this lands on
            // index 7. Pagedown mirrors it.
            const auto at = above == s.end()
                                ? s.size() - 1
                                : std::min<std::size_t>(above - s.begin() + 4, s.size() - 1);
            target = s[at];
        }
    } else if (key == "pagedown") {
        if (s.empty()) {
            target = c - 10 * step_size;
        } else {
            const auto below = last_below();
            const std::ptrdiff_t index = below - s.begin() - 1;  // the last stop below c
            target = index < 0
                         ? s.front()
                         : s[static_cast<std::size_t>(std::max<std::ptrdiff_t>(index - 4, 0))];
        }
    } else if (key == "home") {
        target = s.empty() ? minimum : s.front();
    } else if (key == "end") {
        target = s.empty() ? maximum : s.back();
    } else {
        return false;
    }
    const SliderValue next = moved(current, checked_clamp(*target, minimum, maximum), is_start);
    // At a limit nothing changes, so no event is sent.
    if (next == current)
        return true;
    current = next;
    recompute_fractions();
    cx.emit(SliderEvent{SliderEvent::Kind::Change, current});
    cx.emit(SliderEvent{SliderEvent::Kind::Commit, current});
    cx.notify();
    return true;
}

// The flag makes a repeated release do nothing, so each drag commits once.
void SliderState::release(kui::Context<SliderState>& cx) {
    if (!dragging)
        return;
    dragging = false;
    cx.emit(SliderEvent{SliderEvent::Kind::Commit, current});
    cx.notify();
}

}  // namespace orsolt::ui
