#pragma once
// The kit's scrollbar: laid over a scrolling element and covering it, it draws a thin thumb at
// the right edge (vertical) and/or the bottom edge (horizontal), shows it while the content
// scrolls and fades it out 2 s after the last scrolling, widens it under the pointer, and lets
// the thumb be dragged or the track clicked. It never scrolls on wheel input itself: it watches
// the offset of the source it is given through a ScrollbarHandle.

#include "orsolt-ui/list/virtual_list.hpp"

#include "ui-framework/clock.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/uniform_list.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <vector>

namespace orsolt::ui {

enum class ScrollbarAxis : std::uint8_t { Vertical = 0, Horizontal = 1, Both = 2 };
enum class ScrollbarShow : std::uint8_t { WhileScrolling = 0, OnHover = 1, Always = 2 };

// A scroll source as the scrollbar sees it. Offsets are 0 at the start and negative when
// scrolled towards the end.
class ScrollbarHandle {
  public:
    virtual ~ScrollbarHandle() = default;
    virtual kui::Point offset() const = 0;
    // Stores a new offset; asks for no redraw.
    virtual void set_offset(kui::Point offset) = 0;
    virtual kui::Size content_size() const = 0;
    virtual void start_drag() {}
    virtual void end_drag() {}
};

// The three sources: a plain scroll container, the kit's virtual list, a uniform list.
std::shared_ptr<ScrollbarHandle> scrollbar_handle(const kui::ScrollHandle& handle);
std::shared_ptr<ScrollbarHandle> scrollbar_handle(const VirtualListScrollHandle& handle);
std::shared_ptr<ScrollbarHandle> scrollbar_handle(const kui::UniformListScrollHandle& handle);

// One axis as a ScrollbarState field: 0 vertical, 1 horizontal, unset for none.
enum class SingleAxis : std::uint8_t { vertical = 0, horizontal = 1 };

// Interaction state of one scrollbar, kept by the window across frames.
struct ScrollbarState {
    kui::Instant last_drag_update{};
    std::optional<kui::Instant> last_scroll_at;
    kui::Point grab_offset;
    kui::Point last_seen_offset;
    bool fade_timer_pending = false;
    std::optional<SingleAxis> pointer_over_bar;
    std::optional<SingleAxis> pointer_over_thumb;
    std::optional<SingleAxis> dragging_axis;
};

// Fixed lengths at rem 14, scaled with the window's rem size.
inline constexpr float scrollbar_thickness_px = 16;
inline constexpr float scrollbar_min_thumb_px = 48;
inline constexpr float scrollbar_edge_inset_px = 4;
inline constexpr float scrollbar_drag_threshold_px = 1;
inline constexpr float scrollbar_fade_delay_s = 2.0f;
inline constexpr float scrollbar_fade_end_s = 3.0f;

// Where one axis's bar and thumb lie, or nothing when the axis does not overflow.
struct ScrollbarAxisGeometry {
    SingleAxis axis = SingleAxis::vertical;
    kui::Bounds bar;         // R: the strip along the edge
    kui::Bounds thumb_hit;   // H
    float content = 0;       // C
    float container = 0;     // V
    float thumb_length = 0;  // L
    float end_gap = 0;       // P
    float end_margin = 0;    // E
    float thumb_start = 0;   // S, from the track's start
};
std::optional<ScrollbarAxisGeometry> scrollbar_axis_geometry(SingleAxis axis,
                                                             ScrollbarAxis field_axis,
                                                             kui::Bounds bounds,
                                                             kui::Size content_size,
                                                             kui::Point offset, float rem);

// The opacity of a resting thumb `seconds` after the last scrolling: 1 up to 2 s, then
// 1 - (t - 2)^10 down to 0 at 3 s.
float scrollbar_fade_opacity(float seconds);

// The thumb as drawn this frame.
struct ScrollbarThumbLook {
    kui::Hsla fill;
    float thickness = 0;  // pixels
    // Ask for the next animation frame (fading) or start the fade timer after this many seconds.
    bool animate = false;
    std::optional<float> start_fade_timer_s;
};

class Scrollbar final : public kui::Element {
  public:
    Scrollbar(std::shared_ptr<ScrollbarHandle> handle, kui::ElementId id);
    template <class H>
    static Scrollbar make(const H& handle,
                          std::source_location where = std::source_location::current()) {
        return Scrollbar(scrollbar_handle(handle), kui::ElementId::at(where));
    }
    Scrollbar&& id(kui::ElementId id) {
        id_ = std::move(id);
        return std::move(*this);
    }
    Scrollbar&& axis(ScrollbarAxis axis) {
        axis_ = axis;
        return std::move(*this);
    }
    Scrollbar&& show(ScrollbarShow show) {
        show_ = show;
        return std::move(*this);
    }

    std::optional<kui::ElementId> element_id() const override { return id_; }
    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override;
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;

    // The per-axis records of the last prepaint, for tests.
    struct AxisRecord {
        ScrollbarAxisGeometry geometry;
        kui::Bounds thumb;  // D: as drawn
        ScrollbarThumbLook look;
        float radius = 0;
        kui::Hitbox bar_hitbox;
    };
    const std::vector<AxisRecord>& records() const { return records_; }

  private:
    ScrollbarShow mode(const kui::App& app) const;
    void register_listeners(const AxisRecord& record, ScrollbarShow mode, bool active,
                            kui::Bounds bounds, kui::Window& window);

    kui::ElementId id_;
    std::shared_ptr<ScrollbarHandle> handle_;
    std::uint64_t drag_updates_per_second_ = 120;
    ScrollbarAxis axis_ = ScrollbarAxis::Both;
    std::optional<ScrollbarShow> show_;
    std::vector<AxisRecord> records_;
    std::shared_ptr<ScrollbarState> state_;
};

// The theme's mode for scrollbars that set none.
ScrollbarShow theme_scrollbar_show(const kui::App& app);

}  // namespace orsolt::ui
