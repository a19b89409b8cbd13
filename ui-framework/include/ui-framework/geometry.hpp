#pragma once
// Geometry in logical pixels: the window's scale factor turns them into device pixels only when
// painting, so layout and hit-testing never depend on the screen.

#include <algorithm>
#include <cmath>

namespace kui {

using Pixels = float;

enum class Axis { horizontal, vertical };

struct Point {
    Pixels x = 0;
    Pixels y = 0;

    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Point, Point) = default;
};

struct Size {
    Pixels width = 0;
    Pixels height = 0;

    Pixels along(Axis axis) const { return axis == Axis::horizontal ? width : height; }
    friend Size operator*(Size a, float s) { return {a.width * s, a.height * s}; }
    friend bool operator==(Size, Size) = default;
};

struct Bounds {
    Point origin;
    Size size;

    Pixels left() const { return origin.x; }
    Pixels top() const { return origin.y; }
    Pixels right() const { return origin.x + size.width; }
    Pixels bottom() const { return origin.y + size.height; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    Point top_right() const { return {right(), top()}; }
    Point bottom_left() const { return {left(), bottom()}; }
    Point bottom_right() const { return {right(), bottom()}; }
    bool empty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open on the far edges, so two touching boxes never both contain a point.
    bool contains(Point p) const {
        return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
    }
    Bounds intersect(const Bounds& o) const {
        Pixels l = std::max(left(), o.left());
        Pixels t = std::max(top(), o.top());
        Pixels r = std::min(right(), o.right());
        Pixels b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
    }
    Bounds offset(Point by) const { return {origin + by, size}; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

inline Bounds bounds_from_corners(Point top_left, Point bottom_right) {
    return {top_left, {bottom_right.x - top_left.x, bottom_right.y - top_left.y}};
}

template <class T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};

    static Edges all(T v) { return {v, v, v, v}; }
    friend bool operator==(const Edges&, const Edges&) = default;
};

template <class T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};

    static Corners all(T v) { return {v, v, v, v}; }
    friend bool operator==(const Corners&, const Corners&) = default;
};

template <class T>
struct Axes {
    T x{};
    T y{};
    friend bool operator==(const Axes&, const Axes&) = default;
};

// Rounds a logical length to whole device pixels at the given scale, so edges land on pixels.
inline Pixels round_to_device(Pixels value, float scale) {
    return std::round(value * scale) / scale;
}

}  // namespace kui
