#pragma once
// The flexbox layout engine. Elements request a node per frame (a styled container with children,
// or a leaf that measures itself); compute_layout then sizes and places every node under a root.
// Sizes in styles are border-box sizes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "ui-framework/geometry.hpp"
#include "ui-framework/style.hpp"

namespace kui {

struct AvailableSpace {
    enum class Kind { definite, min_content, max_content } kind = Kind::max_content;
    Pixels value = 0;

    static AvailableSpace definite(Pixels v) { return {Kind::definite, v}; }
    static AvailableSpace min_content() { return {Kind::min_content, 0}; }
    static AvailableSpace max_content() { return {Kind::max_content, 0}; }
    bool is_definite() const { return kind == Kind::definite; }
    friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

using LayoutId = std::uint32_t;

// Known sizes are imposed by the parent (a stretched cross size, a flexed main size); available
// space bounds the rest. Both are for the content box.
using MeasureFn =
    std::function<Size(SizeOf<std::optional<Pixels>> known, SizeOf<AvailableSpace> available)>;

class LayoutEngine {
  public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Forgets every node (at the start of a frame).
    void clear();
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children,
                            Pixels rem_size);
    // The same for the default style with the refinement applied, without resolving it first.
    LayoutId request_layout(const StyleRefinement& style, std::span<const LayoutId> children,
                            Pixels rem_size);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure, Pixels rem_size);
    // A leaf in the default style that measures itself as text does, by width alone.
    LayoutId request_measured_layout(MeasureFn measure);

    // Sizes and places the tree under `root` within `available`; the root's origin is (0, 0).
    void compute_layout(LayoutId root, SizeOf<AvailableSpace> available);
    // Bounds relative to the root of the last compute_layout that placed this node.
    Bounds layout_bounds(LayoutId id) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kui
