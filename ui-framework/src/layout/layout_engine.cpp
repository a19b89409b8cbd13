#include "ui-framework/layout.hpp"

#include "layout/flex_layout.hpp"
#include "layout/layout_node.hpp"

namespace kui {

struct LayoutEngine::Impl {
    // Nodes past `count` are last frames' nodes, kept so that their child lists and measure
    // functions are reused rather than allocated again for every element of every frame.
    std::vector<layout::Node> nodes;
    std::size_t count = 0;
    std::vector<Point> origins;  // relative to the root of the last computation
    // Kept from frame to frame with its scratch lists.
    layout::FlexLayout flex{nodes};

    // The next node, cleared but for its style, which the caller sets. The last layout's inputs
    // are left as they were: they are read only once the node has been laid out again.
    layout::Node& next_node() {
        if (count == nodes.size())
            nodes.emplace_back();
        layout::Node& node = nodes[count++];
        node.children.clear();
        if (node.has_measure) {
            node.measure = nullptr;
            node.has_measure = false;
        }
        node.measure_reads_height = true;
        node.location = {};
        node.size = {};
        node.cache_size = 0;
        node.cache_next = 0;
        node.has_laid_out = false;
        return node;
    }

    LayoutId add_container(const layout::NodeStyle& style, std::span<const LayoutId> children) {
        layout::Node& node = next_node();
        node.shared_style = nullptr;
        node.own_style = style;
        node.children.assign(children.begin(), children.end());
        return static_cast<LayoutId>(count - 1);
    }

    // Resolved straight into the node: a node's style is as large as the rest of it.
    LayoutId add_container(const StyleRefinement& style, Pixels rem_size,
                           std::span<const LayoutId> children) {
        layout::Node& node = next_node();
        node.shared_style = nullptr;
        layout::set_node_style(node.own_style, style, rem_size);
        node.children.assign(children.begin(), children.end());
        return static_cast<LayoutId>(count - 1);
    }

    LayoutId add_measured(const layout::NodeStyle& style, MeasureFn measure, bool reads_height) {
        layout::Node& node = next_node();
        node.shared_style = nullptr;
        node.own_style = style;
        return add_measure(node, std::move(measure), reads_height);
    }

    // A leaf in the style every unstyled leaf shares.
    LayoutId add_unstyled_measured(MeasureFn measure, bool reads_height) {
        // The default style has no lengths in rems: any rem size resolves it alike.
        static const layout::NodeStyle unstyled = layout::node_style_from(Style{}, 0);
        layout::Node& node = next_node();
        node.shared_style = &unstyled;
        return add_measure(node, std::move(measure), reads_height);
    }

    LayoutId add_measure(layout::Node& node, MeasureFn measure, bool reads_height) {
        node.has_measure = static_cast<bool>(measure);
        node.measure = std::move(measure);
        node.measure_reads_height = reads_height;
        return static_cast<LayoutId>(count - 1);
    }

    void place(LayoutId id, Point origin) {
        origins[id] = origin;
        for (LayoutId child : nodes[id].children)
            place(child, origin + nodes[child].location);
    }
};

LayoutEngine::LayoutEngine() : impl_(std::make_unique<Impl>()) {}
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::clear() {
    impl_->count = 0;
    impl_->origins.clear();
}

LayoutId LayoutEngine::request_layout(const Style& style, std::span<const LayoutId> children,
                                      Pixels rem_size) {
    return impl_->add_container(layout::node_style_from(style, rem_size), children);
}

LayoutId LayoutEngine::request_layout(const StyleRefinement& style,
                                      std::span<const LayoutId> children, Pixels rem_size) {
    return impl_->add_container(style, rem_size, children);
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, MeasureFn measure,
                                               Pixels rem_size) {
    return impl_->add_measured(layout::node_style_from(style, rem_size), std::move(measure), true);
}

LayoutId LayoutEngine::request_measured_layout(MeasureFn measure) {
    return impl_->add_unstyled_measured(std::move(measure), false);
}

void LayoutEngine::compute_layout(LayoutId root, SizeOf<AvailableSpace> available) {
    layout::FlexLayout& flex = impl_->flex;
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
    impl_->origins.resize(impl_->count);
    impl_->place(root, {});
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const {
    // A node requested after the last computation has not been placed yet.
    Point origin = id < impl_->origins.size() ? impl_->origins[id] : Point{};
    return {origin, impl_->nodes[id].size};
}

}  // namespace kui
