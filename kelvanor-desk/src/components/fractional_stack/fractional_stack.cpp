/*
 * Lets the parts of a stack be resized by dragging handles, with sizes held as fractions of the
 * stack's extent. A press on a handle starts a drag in state that the handles and a covering
 * canvas share. The canvas records the painted bounds and turns mouse moves into fractional
 * deltas, and the owner's resize callback applies a delta and returns how far the handle really
 * moved. The part that was refused is kept as a residual, which movement in the other direction
 * must use up before the handle moves again.
 */
#include "kelvanor-desk/components/fractional_stack/fractional_stack.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

constexpr float handle_px = 8.0F;
constexpr float root_px = 14.0F;

float sum_of(std::span<const float> fractions) {
    return std::accumulate(fractions.begin(), fractions.end(), 0.0F);
}

// The flags may be fewer than the parts, or absent; a part without a flag counts as one that may
// not overflow.
bool overflows(const StackFractions& stack, std::size_t i) {
    return i < stack.may_overflow.size() && stack.may_overflow[i] != 0;
}

kui::AnyElement drag_handle(std::size_t k, float position, const FractionalStackElement& stack,
                            const std::shared_ptr<StackDragState>& state, float rem) {
    // Scales the handle with the root text size: at 14 px u is 1, at 21 px it is 1.5 and the
    // handle is 12 px thick. The negative margin of half that thickness centres it on the
    // boundary.
    const float u = rem / root_px;
    auto handle = kui::div();
    handle.id(kui::ElementId(kui::SharedString("fractional-stack-handle"), k))
        .absolute()
        .flex()
        .items_center()
        .justify_center()
        .cursor(stack.horizontal ? kui::CursorStyle::resize_column : kui::CursorStyle::resize_row);
    if (stack.horizontal)
        handle.top(kui::px(0))
            .bottom(kui::px(0))
            .left(kui::relative(position))
            .w(kui::px(handle_px * u))
            .ml(kui::px(-handle_px / 2 * u));
    else
        handle.left(kui::px(0))
            .right(kui::px(0))
            .top(kui::relative(position))
            .h(kui::px(handle_px * u))
            .mt(kui::px(-handle_px / 2 * u));
    auto line = kui::div();
    if (stack.show_dividers) {
        line.bg(orsolt::ui::design::design_color("border"));
        if (stack.horizontal)
            line.w(kui::px(u)).h_full();
        else
            line.h(kui::px(u)).w_full();
    }
    handle.child(std::move(line))
        .on_mouse_down(kui::MouseButton::left,
                       [state, k](const kui::MouseDownEvent&, kui::Window& w, kui::App&) {
                           w.stop_propagation();
                           state->start(k);
                       });
    return kui::into_any(std::move(handle));
}

// Covers the stack: records where it was painted and follows the pointer while a handle is
// held.
kui::AnyElement drag_probe(const FractionalStackElement& stack,
                           const std::shared_ptr<StackDragState>& state) {
    auto probe = kui::canvas([state, horizontal = stack.horizontal, resize = stack.resize](
                                 kui::Bounds bounds, kui::Window& window, kui::App&) {
        state->bounds = bounds;
        window.on_mouse_move([state, horizontal, resize](const kui::MouseMoveEvent& e,
                                                         kui::DispatchPhase phase, kui::Window&,
                                                         kui::App& app) {
            if (phase != kui::DispatchPhase::bubble || !state->active_handle)
                return;
            // Besides a new press, this is what ends a drag here: the first move without the left
            // button, or one that leaves the window, releases the handle.
            if (e.pressed_button != kui::MouseButton::left || e.left_window()) {
                state->active_handle.reset();
                return;
            }
            const auto delta = state->step(e.position, horizontal);
            if (!delta || !resize)
                return;
            state->applied(*delta, resize(*state->active_handle, *delta, app));
        });
    });
    probe.absolute().left(kui::px(0)).top(kui::px(0)).right(kui::px(0)).bottom(kui::px(0));
    return kui::into_any(std::move(probe));
}

}  // namespace

// Returns the signed distance the handle really moved, which can be less than delta; the drag
// state needs the difference.
float resize_stack_handle(StackFractions& stack, std::size_t h, float delta) {
    auto& f = stack.fractions;
    const std::size_t n = f.size();
    // Written as a negated comparison so that a NaN delta is turned away too.
    if (h >= n || !(std::fabs(delta) >= fractional_stack_threshold))
        return 0.0F;
    if (h + 1 < n) {
        const std::size_t shrinking = delta > 0 ? h + 1 : h;
        const std::size_t growing = delta > 0 ? h : h + 1;
        // The shrinking neighbour gives only what it has above the minimum, and nothing if it is
        // already below. Fractions 0.5 and 0.3 with a minimum of 0.2 and a delta of 0.2 give e =
        // 0.1, so they become 0.6 and 0.2.
        const float e =
            std::min(std::fabs(delta), std::max(f[shrinking] - stack.min_fraction, 0.0F));
        f[growing] += e;
        f[shrinking] -= e;
        if (delta <= 0)
            return -e;
        // A part that may overflow also takes the remainder its neighbour could not give. In the
        // example above it grows on to 0.7, and the sum rises from 0.8 to 0.9.
        if (overflows(stack, h)) {
            f[h] += delta - e;
            return delta;
        }
        return e;
    }
    // In a filled stack the last part's outer edge is the end of the stack, so it cannot move.
    if (stack.fill)
        return 0.0F;
    if (delta <= 0) {
        const float e = std::min(std::fabs(delta), std::max(f[h] - stack.min_fraction, 0.0F));
        f[h] -= e;
        return -e;
    }
    // Without overflow the last part grows only into free space: fractions that sum to 0.9 allow
    // 0.1 of a delta of 0.3, and a sum above 1 allows nothing.
    const float grown =
        overflows(stack, h) ? delta : std::min(delta, std::max(1.0F - sum_of(f), 0.0F));
    f[h] += grown;
    return grown;
}

std::vector<float> stack_handle_positions(std::span<const float> fractions, bool fill) {
    // Handle k sits at the end of part k. Fractions 0.2, 0.3 and 0.5 give handles at 0.2 and 0.5
    // when filling, and one more at 1.0 otherwise. The empty case is tested because the unsigned
    // size minus one would wrap.
    const std::size_t count =
        fill ? (fractions.empty() ? 0 : fractions.size() - 1) : fractions.size();
    std::vector<float> positions;
    float running = 0.0F;
    for (std::size_t k = 0; k < count; ++k) {
        running += fractions[k];
        positions.push_back(running);
    }
    return positions;
}

void StackDragState::start(std::size_t handle) {
    active_handle = handle;
    last_pointer.reset();
    residual = 0.0F;
}

std::optional<float> StackDragState::step(kui::Point pointer, bool horizontal) {
    if (!active_handle || !bounds)
        return std::nullopt;
    // The first move after a press only sets the reference point, so the handle does not jump.
    if (!last_pointer) {
        last_pointer = pointer;
        return std::nullopt;
    }
    const kui::Point previous = *last_pointer;
    last_pointer = pointer;
    const float extent = horizontal ? bounds->size.width : bounds->size.height;
    if (!(extent > 0.0F))
        return std::nullopt;
    float delta = (horizontal ? pointer.x - previous.x : pointer.y - previous.y) / extent;
    // Movement against the residual pays it off first. With a residual of 0.10, a delta of -0.04
    // yields no step and leaves 0.06; a delta of -0.15 instead yields -0.05 and leaves 0.
    if (residual != 0.0F && (residual > 0.0F) != (delta > 0.0F) && delta != 0.0F) {
        if (std::fabs(residual) < std::fabs(delta)) {
            delta += residual;
            residual = 0.0F;
        } else {
            residual += delta;
            delta = 0.0F;
        }
    }
    if (!(std::fabs(delta) > fractional_stack_threshold))
        return std::nullopt;
    return delta;
}

void StackDragState::applied(float delta, float moved) {
    residual += delta - moved;
}

std::vector<kui::AnyElement> fractional_stack_handles(const FractionalStackElement& stack,
                                                      kui::Window& window) {
    // Kept by the window under the stack's name and key, so a drag in progress carries over when
    // the elements are rebuilt.
    auto& state = window.element_state<std::shared_ptr<StackDragState>>(
        kui::ElementId(kui::SharedString(stack.name + "-frame-state"), stack.key),
        [] { return std::make_shared<StackDragState>(); });
    std::vector<kui::AnyElement> elements;
    const auto positions = stack_handle_positions(stack.fractions, stack.fill);
    for (std::size_t k = 0; k < positions.size(); ++k)
        elements.push_back(drag_handle(k, positions[k], stack, state, window.rem_size()));
    elements.push_back(drag_probe(stack, state));
    return elements;
}

}  // namespace kelvanor::desk
