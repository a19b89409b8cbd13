// Boxes a frame can paint again by themselves. An idle window still redraws a readout now and
// then; building, laying out and painting the whole tree for it costs a hundred times more than
// the box, so such a frame keeps the last frame's scene, hitboxes and states and replaces only
// the box's primitives.

#include <algorithm>
#include <utility>

#include "kelvanor-platform/thread_cpu_time.hpp"
#include "platform/window_platform.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/window.hpp"
#include "window/window_members.hpp"

namespace kui {

namespace {

detail::AloneBox* find_box(std::vector<detail::AloneBox>& boxes, std::uint64_t key) {
    auto found = std::ranges::find(boxes, key, &detail::AloneBox::key);
    return found == boxes.end() ? nullptr : &*found;
}

Bounds around(const Bounds& a, const Bounds& b) {
    return bounds_from_corners({std::min(a.left(), b.left()), std::min(a.top(), b.top())},
                               {std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())});
}

}  // namespace

void Window::paint_alone(std::uint64_t key, Bounds bounds, const BoxPaint& paint, App& app) {
    const std::size_t begin = m_->target_scene_->size();
    paint(bounds, *this, app);
    // A box inside a layer or an opacity group is painted with it: only one painted straight
    // into the frame can be replaced there.
    if (m_->target_scene_ != &m_->scene_)
        return;
    std::erase_if(m_->alone_boxes_, [key](const detail::AloneBox& b) { return b.key == key; });
    m_->alone_boxes_.push_back({key, bounds, text_style(), begin, m_->scene_.size()});
}

void Window::repaint_alone(std::uint64_t key, BoxPaint paint) {
    std::erase_if(m_->alone_repaints_, [key](const auto& r) { return r.first == key; });
    m_->alone_repaints_.emplace_back(key, std::move(paint));
    m_->animation_frame_ = true;
}

bool Window::can_draw_boxes_alone() const {
    if (m_->dirty_ || m_->repaint_whole_next_ || m_->frame_ == 0 || !m_->animated_areas_.empty() ||
        m_->alone_repaints_.empty())
        return false;
    return std::ranges::all_of(m_->alone_repaints_, [&](const auto& r) {
        return std::ranges::find(m_->alone_boxes_, r.first, &detail::AloneBox::key) !=
               m_->alone_boxes_.end();
    });
}

void Window::draw_boxes_alone(App& app) {
    m_->frame_started_at_ = std::chrono::steady_clock::now();
    m_->frame_cpu_start_ = kelvanor::platform::thread_cpu_time();
    auto repaints = std::exchange(m_->alone_repaints_, {});
    // The text style of the box's place in the tree; the style stack is kept for code that
    // measures text between frames.
    auto text_styles = std::exchange(m_->text_styles_, {});
    std::optional<Bounds> changed;
    for (auto& [key, paint] : repaints) {
        detail::AloneBox& box = *find_box(m_->alone_boxes_, key);
        Scene part;
        m_->target_scene_ = &part;
        m_->text_styles_.assign(1, {box.text_style});
        paint(box.bounds, *this, app);
        m_->target_scene_ = &m_->scene_;
        const std::size_t painted = part.size();
        m_->scene_.replace(box.begin, box.end, std::move(part));
        for (detail::AloneBox& later : m_->alone_boxes_)
            if (later.begin > box.begin) {
                later.begin = later.begin + painted - (box.end - box.begin);
                later.end = later.end + painted - (box.end - box.begin);
            }
        box.end = box.begin + painted;
        changed = changed ? around(*changed, box.bounds) : box.bounds;
    }
    m_->text_styles_ = std::move(text_styles);
    m_->animation_frame_ = false;
    m_->animated_before_.clear();
    m_->changed_area_ = changed;
    ++m_->frame_;
    detail::present_frame(*this, *m_, app);
}

}  // namespace kui
