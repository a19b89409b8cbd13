/*
 * Builds the two scrollbar layers of the table, each a bar inside an absolutely placed div that is
 * returned as an element. The horizontal bar works through an adapter over the shared column
 * scroll state, which reads the position as a negative offset and writes a new offset back within
 * the content's limits. The vertical bar works on the rows' own scroll handle instead and starts
 * at a given top.
 */
#include "kelvanor-desk/widgets/table/table_scrollbars.hpp"

#include <algorithm>
#include <utility>

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk::widgets {

namespace {

// The columns' position seen as a scroll source: offsets are negative towards the end.
class ColumnScrollSource final : public orsolt::ui::ScrollbarHandle {
  public:
    ColumnScrollSource(std::shared_ptr<TableColumnScroll> scroll, float content_px)
        : scroll_(std::move(scroll)), content_px_(content_px) {}
    kui::Point offset() const override { return {-scroll_->position_px, 0.0F}; }
    void set_offset(kui::Point offset) override {
        // The max keeps the upper bound from falling below 0, which std::clamp requires. With 900
        // px of content in a 400 px view, an offset of -650 becomes position 500.
        const float furthest = std::max(0.0F, content_px_ - scroll_->view_width_px);
        scroll_->position_px = std::clamp(-offset.x, 0.0F, furthest);
    }
    kui::Size content_size() const override { return {content_px_, 0.0F}; }

  private:
    std::shared_ptr<TableColumnScroll> scroll_;
    float content_px_;
};

// Leaves the top edge open; each caller has to set it.
kui::Div cover(orsolt::ui::Scrollbar bar) {
    auto layer = kui::div();
    layer.absolute().left(kui::px(0)).right(kui::px(0)).bottom(kui::px(0)).child(std::move(bar));
    return layer;
}

}  // namespace

kui::AnyElement table_column_scrollbar(std::shared_ptr<TableColumnScroll> scroll, float content_px,
                                       orsolt::ui::ScrollbarShow show) {
    orsolt::ui::Scrollbar bar(std::make_shared<ColumnScrollSource>(std::move(scroll), content_px),
                              kui::ElementId("table-columns-scrollbar"));
    bar.axis(orsolt::ui::ScrollbarAxis::Horizontal).show(show);
    auto layer = cover(std::move(bar));
    layer.top(kui::px(0));
    return kui::into_any(std::move(layer));
}

kui::AnyElement table_rows_scrollbar(const kui::ScrollHandle& rows, kui::AbsoluteLength top,
                                     orsolt::ui::ScrollbarShow show) {
    orsolt::ui::Scrollbar bar(orsolt::ui::scrollbar_handle(rows),
                              kui::ElementId("table-rows-scrollbar"));
    bar.axis(orsolt::ui::ScrollbarAxis::Vertical).show(show);
    auto layer = cover(std::move(bar));
    layer.top(top);
    return kui::into_any(std::move(layer));
}

}  // namespace kelvanor::desk::widgets
