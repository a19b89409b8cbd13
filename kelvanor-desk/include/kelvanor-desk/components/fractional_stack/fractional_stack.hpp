#pragma once
// A row or column of children that each take a stated fraction of the stack's length, with a
// drag handle on every boundary. The owner keeps the fractions (a page keeps its rows' heights)
// and hands them in every frame; a drag step asks the owner to move one boundary and is told how
// far it moved, so that a child held at its minimum stops the handle while the pointer runs on,
// and moving back pays that overshoot off before the handle follows again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// Movements below this many fractions of the stack's length change nothing.
inline constexpr float fractional_stack_threshold = 0.0001F;

struct StackFractions {
    std::vector<float> fractions;
    std::vector<std::uint8_t> may_overflow;  // 1: the child may grow past the free space
    float min_fraction = 0.1F;
    bool fill = false;  // the fractions sum to 1: no handle after the last child
};

// Moves boundary `handle` (after child `handle`) by `delta` fractions (positive towards the
// stack's end) within the limits: no child below the minimum, no growth past the free space
// unless the child may overflow, no last boundary in a filled stack. Returns the delta applied.
float resize_stack_handle(StackFractions& stack, std::size_t handle, float delta);

// The handles' positions: the running sums after each child; one per child, or one fewer in a
// filled stack.
std::vector<float> stack_handle_positions(std::span<const float> fractions, bool fill);

// The state of a running drag, kept from frame to frame.
struct StackDragState {
    std::optional<std::size_t> active_handle;
    std::optional<kui::Point> last_pointer;
    float residual = 0.0F;              // movement not applied because a limit was reached
    std::optional<kui::Bounds> bounds;  // the stack as last painted

    void start(std::size_t handle);
    // The movement to apply for a pointer move, after paying back an opposite residual; none
    // for the first move, a stack not painted yet, or a negligible move.
    std::optional<float> step(kui::Point pointer, bool horizontal);
    // Keeps what the owner did not apply for moving back.
    void applied(float delta, float moved);
};

struct FractionalStackElement {
    // The container's id is (name, key); its drag state is kept under (name "-frame-state", key).
    std::string name{};
    std::uint64_t key = 0;
    std::vector<float> fractions{};
    bool horizontal = false;
    bool fill = false;
    bool show_dividers = false;
    // Moves a boundary by a delta and returns the delta applied (the owner's resize).
    std::function<float(std::size_t handle, float delta, kui::App& app)> resize{};
};

// The handles and the painted-bounds probe of a stack laid out by its owner: absolutely
// positioned children for a relatively positioned container of the stack's length.
std::vector<kui::AnyElement> fractional_stack_handles(const FractionalStackElement& stack,
                                                      kui::Window& window);

}  // namespace kelvanor::desk
