/*
 * Records where marked elements are painted and turns one such record into a crop in device
 * pixels. A wrapper element notes its bounds and clip during paint, in an app global keyed by
 * window and then by target id. Marks carry the number of their frame, so a lookup accepts only
 * those of the window's latest finished frame. A crop is given only for a target that was painted
 * once and lies fully in view; otherwise the caller gets a text saying why not.
 */
#include "kelvanor-desk/capture/capture_target_marks.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelvanor::desk {
namespace {

// Windows closed since they last painted leave their marks behind; they are dropped once this
// many windows have marks.
constexpr std::size_t marked_windows_kept = 32;

// With 32 windows or fewer nothing is searched; the pass runs from the 33rd on, and only when a
// window starts a new frame.
void forget_closed_windows(CaptureTargetMarks& all, std::uint64_t painting, kui::App& app) {
    if (all.windows.size() <= marked_windows_kept)
        return;
    // The window that paints may be out of the app's list while it draws.
    std::erase_if(all.windows, [&](const auto& entry) {
        return entry.first != painting &&
               app.find_window(kui::WindowHandle{entry.first}) == nullptr;
    });
}

void note_mark(const application::Uuid& id, kui::Bounds bounds, kui::Window& window,
               kui::App& app) {
    if (!app.has_global<CaptureTargetMarks>())
        app.set_global(CaptureTargetMarks{});
    auto& all = app.global_mut<CaptureTargetMarks>();
    WindowTargetMarks& marks = all.windows[window.handle().id];
    // Painting belongs to the frame that is being drawn: the count once it is done.
    const std::uint64_t frame = window.frame_count() + 1;
    // The first mark of a new frame clears the previous frame's, so a target no longer painted
    // disappears. If the count is 41 during painting, marks are stamped 42, which is the count a
    // lookup sees once the frame is done.
    if (marks.frame != frame) {
        marks.frame = frame;
        marks.marks.clear();
        forget_closed_windows(all, window.handle().id, app);
    }
    // A second paint of the same id in one frame overwrites the box but raises the count, and the
    // lookup refuses a count above one rather than pick a box.
    TargetMark& mark = marks.marks[id.bytes];
    mark.bounds = bounds;
    mark.visible = bounds.intersect(window.content_mask());
    ++mark.times;
}

class CaptureTargetElement final : public kui::Element {
  public:
    CaptureTargetElement(const application::Uuid& id, kui::AnyElement child)
        : id_(id), child_(std::move(child)) {}

    // The child's own layout id is passed on, so the wrapper adds no box of its own and its paint
    // bounds are the child's.
    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override {
        return child_.request_layout(window, app);
    }
    void prepaint(kui::Bounds, kui::Window& window, kui::App& app) override {
        child_.prepaint(window, app);
    }
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override {
        note_mark(id_, bounds, window, app);
        child_.paint(window, app);
    }

  private:
    application::Uuid id_;
    kui::AnyElement child_;
};

bool covers(kui::Bounds outer, kui::Bounds inner) {
    // Layout works in fractions of a pixel: a box within a hundredth of its clip is inside it.
    constexpr float slack = 0.01F;
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack &&
           inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
}

// Rounds to the nearest device pixel and keeps the edge inside the image: 10.25 at scale 1.5 is
// 15.375 and becomes 15, while an edge slightly left of the window becomes 0.
std::uint32_t device_edge(float logical, float scale, std::uint32_t limit) {
    const float device = std::round(logical * scale);
    return static_cast<std::uint32_t>(std::clamp(device, 0.0F, static_cast<float>(limit)));
}

}  // namespace

kui::AnyElement mark_capture_target(const application::Uuid& id, kui::AnyElement child) {
    return kui::AnyElement(std::make_unique<CaptureTargetElement>(id, std::move(child)));
}

std::expected<application::CropRectangle, std::string> target_crop(const kui::Window& window,
                                                                   const kui::App& app,
                                                                   const application::Uuid& target,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height) {
    const auto* all = app.try_global<CaptureTargetMarks>();
    // The global is created by the first mark painted, so its absence means that no target has
    // been shown yet.
    if (all == nullptr)
        return std::unexpected(target_not_shown_text);
    const auto marks = all->windows.find(window.handle().id);
    // Marks of an older frame: the last frame painted none.
    if (marks == all->windows.end() || marks->second.frame != window.frame_count())
        return std::unexpected(target_not_shown_text);
    const auto mark = marks->second.marks.find(target.bytes);
    if (mark == marks->second.marks.end())
        return std::unexpected(target_not_shown_text);
    const TargetMark& box = mark->second;
    if (box.times > 1)
        return std::unexpected(target_drawn_twice_text);
    // A target that is partly clipped is refused rather than cropped to its visible part. The size
    // test comes first because an empty box could pass as covered.
    if (box.bounds.size.width <= 0 || box.bounds.size.height <= 0 ||
        !covers(box.visible, box.bounds))
        return std::unexpected(target_out_of_view_text);
    const float scale = window.scale_factor();
    // Edges are rounded one by one and the size is taken from them, so neighbouring boxes share an
    // edge without a gap. From 10.25 to 20.5 at scale 1.5 the edges are 15 and 31, a width of 16,
    // where rounding the width itself would give 15.
    const std::uint32_t left = device_edge(box.bounds.left(), scale, width);
    const std::uint32_t top = device_edge(box.bounds.top(), scale, height);
    const std::uint32_t right = device_edge(box.bounds.right(), scale, width);
    const std::uint32_t bottom = device_edge(box.bounds.bottom(), scale, height);
    // A very thin box can vanish in rounding: from 10 to 10.25 at scale 1 both edges become 10.
    // The test also keeps the unsigned subtraction below from wrapping.
    if (right <= left || bottom <= top)
        return std::unexpected(target_out_of_view_text);
    return application::CropRectangle{
        .x = left, .y = top, .width = right - left, .height = bottom - top};
}

}  // namespace kelvanor::desk
