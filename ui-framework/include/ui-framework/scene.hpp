#pragma once
// The display list of one frame: what to paint, in order. Built by the paint phase, then painted
// by the renderer into a window or an image.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/text_system.hpp"

namespace kui {

// Decoded pixels: premultiplied RGBA, 8 bits per channel, rows without padding.
struct ImageData {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Or pixels held elsewhere, premultiplied BGRA rows without padding, drawn in place of
    // `rgba` when set: `owner` keeps them alive for as long as a display list holds the image,
    // so a decoded video picture reaches the screen without a second copy, and its producer can
    // tell by the owner's count when the renderer let it go.
    std::shared_ptr<const void> owner;
    const std::uint8_t* bgra = nullptr;
};

struct QuadPrimitive {
    Bounds bounds;
    Corners<Pixels> radii;
    std::optional<Hsla> background;
    Hsla border_color;
    Edges<Pixels> border_widths;
};

struct ShadowPrimitive {
    Bounds bounds;  // of the box that casts it
    Corners<Pixels> radii;
    BoxShadow shadow;
};

struct PathPrimitive {
    Path path;
    Hsla color;
    std::optional<StrokeStyle> stroke;  // absent: filled
    bool antialias = true;
};

struct TextPrimitive {
    ShapedLine line;
    Point origin;  // top-left of the line box
    Pixels line_height = 0;
};

struct SvgPrimitive {
    SharedString path;
    Bounds bounds;
    Hsla color;
    // Turned clockwise about the centre of `bounds`.
    float rotation_radians = 0;
};

struct ImagePrimitive {
    std::shared_ptr<const ImageData> image;
    Bounds bounds;
    Corners<Pixels> radii;
    // Turned clockwise on screen by this many degrees about `pivot` (window pixels).
    float rotation_degrees = 0;
    Point pivot{};
};

struct PushClip {
    Bounds bounds;
    Corners<Pixels> radii;
};
struct PopClip {};
class Scene;

// Content painted as one layer and then blended at `opacity`, so overlapping parts of it do not
// show through each other. `bounds` limits the layer (the group's box with its shadows).
struct OpacityGroup {
    float opacity = 1;
    Bounds bounds;
    std::shared_ptr<Scene> content;
};

// Heavy content painted once into an image and blitted while its key stays the same.
struct LayerPrimitive {
    std::uint64_t key = 0;
    Bounds bounds;
    // The layer's content, relative to the layer's origin; empty when the cached image is used.
    std::shared_ptr<Scene> content;
};

using Primitive =
    std::variant<QuadPrimitive, ShadowPrimitive, PathPrimitive, TextPrimitive, SvgPrimitive,
                 ImagePrimitive, PushClip, PopClip, OpacityGroup, LayerPrimitive>;

class Scene {
  public:
    void clear() { items_.clear(); }
    void push(Primitive p) { items_.push_back(std::move(p)); }
    // Puts the items of `part` in place of the items [begin, end).
    void replace(std::size_t begin, std::size_t end, Scene part) {
        auto at = items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(begin),
                               items_.begin() + static_cast<std::ptrdiff_t>(end));
        items_.insert(at, std::make_move_iterator(part.items_.begin()),
                      std::make_move_iterator(part.items_.end()));
    }
    const std::vector<Primitive>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }

    // Counts by kind, for tests.
    template <class P>
    std::vector<const P*> all() const {
        std::vector<const P*> out;
        for (const auto& item : items_)
            if (auto* p = std::get_if<P>(&item))
                out.push_back(p);
        return out;
    }

  private:
    std::vector<Primitive> items_;
};

}  // namespace kui
