#include "ui-framework/layout.hpp"

#include "layout/flex_layout.hpp"
#include "layout/layout_node.hpp"

namespace kui {

struct LayoutEngine::Impl {
    std::vector<layout::Node> nodes;
    std::vector<Point> origins;  // relative to the root of the last computation
    std::vector<LayoutId> parents;

    void place(LayoutId id, Point origin) {
        origins[id] = origin;
        for (LayoutId child : nodes[id].children)
            place(child, origin + nodes[child].location + relative_shift(child, nodes[id].size));
    }

    // A box in the flow moves by its insets after layout, leaving its siblings where they are:
    // by the top and left inset, else back by the bottom and right one.
    Point relative_shift(LayoutId id, Size parent) const {
        const layout::NodeStyle& s = nodes[id].style;
        if (s.absolute)
            return {};
        auto along = [](const layout::Dim& lead, const layout::Dim& trail, float space) {
            if (auto v = lead.resolve(space))
                return *v;
            if (auto v = trail.resolve(space))
                return -*v;
            return 0.f;
        };
        return {along(s.inset[layout::left], s.inset[layout::right], parent.width),
                along(s.inset[layout::top], s.inset[layout::bottom], parent.height)};
    }
};

LayoutEngine::LayoutEngine() : impl_(std::make_unique<Impl>()) {}
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::clear() {
    impl_->nodes.clear();
    impl_->origins.clear();
}

LayoutId LayoutEngine::request_layout(const Style& style, std::span<const LayoutId> children,
                                      Pixels rem_size) {
    // Built in place: a node is large, and every element asks for one each frame.
    layout::Node& node = impl_->nodes.emplace_back();
    node.style = layout::node_style_from(style, rem_size);
    node.children.assign(children.begin(), children.end());
    impl_->origins.emplace_back();
    return static_cast<LayoutId>(impl_->nodes.size() - 1);
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, MeasureFn measure,
                                               Pixels rem_size) {
    layout::Node& node = impl_->nodes.emplace_back();
    node.style = layout::node_style_from(style, rem_size);
    node.measure = std::move(measure);
    impl_->origins.emplace_back();
    return static_cast<LayoutId>(impl_->nodes.size() - 1);
}

void LayoutEngine::compute_layout(LayoutId root, SizeOf<AvailableSpace> available) {
    layout::FlexLayout flex(impl_->nodes);
    layout::Known known{};
    layout::Known parent{};
    if (available.width.is_definite())
        parent[0] = available.width.value;
    if (available.height.is_definite())
        parent[1] = available.height.value;
    Size size = flex.compute(root, known, {available.width, available.height}, parent, false);
    // The root is laid out at the size it asked for.
    flex.compute(root, {size.width, size.height},
                 {AvailableSpace::definite(size.width), AvailableSpace::definite(size.height)},
                 parent, true);
    impl_->nodes[root].location = {};
    impl_->place(root, {});
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const {
    return {impl_->origins[id], impl_->nodes[id].size};
}

std::size_t LayoutEngine::node_count() const {
    return impl_->nodes.size();
}

}  // namespace kui
