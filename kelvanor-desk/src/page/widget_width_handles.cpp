/*
 * Builds the draggable boundaries between widgets that share one page row and turns a drag into
 * new widths on the page. The row's widths become shares that add up to one, the fractional stack
 * makes handles from them, and the resize callback works out each step and passes the result to
 * the page. That callback is kept for later drags, so it holds a weak page, the row's index and a
 * copy of the shares, and looks the row up again on every step.
 */
#include "kelvanor-desk/page/widget_width_handles.hpp"

#include <cmath>
#include <numeric>

#include "kelvanor-desk/components/fractional_stack/fractional_stack.hpp"
#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

namespace {

// The least share a dragged boundary leaves a widget of its row.
constexpr float smallest_widget_share = 0.1F;

// The widgets' widths as shares of the row; a widget without a width counts as one.
std::vector<float> widget_shares(const TelemetryWidgetRow& row, const kui::App& app) {
    std::vector<float> widths;
    for (const auto& widget : row.widgets) {
        const float share = widget.read(app).width();
        widths.push_back(share > 0.0F ? share : 1.0F);
    }
    // With each width above zero, the total of a row that has widgets is too, so the division is
    // sound. Widths 2, 0 and 1 count as 2, 1 and 1 and come out as 0.5, 0.25 and 0.25.
    const float total = std::accumulate(widths.begin(), widths.end(), 0.0F);
    for (float& w : widths)
        w /= total;
    return widths;
}

}  // namespace

std::vector<kui::AnyElement> widget_width_handles(const PageRow& row, bool in_column,
                                                  std::size_t index,
                                                  const kui::WeakEntity<TelemetryPage>& page,
                                                  kui::Window& window, kui::App& app) {
    // One widget alone has no boundary to drag.
    if (!row.widgets || row.widgets->read(app).widgets.size() < 2)
        return {};
    const std::vector<float> widths = widget_shares(row.widgets->read(app), app);
    const bool add_column = row.widgets->read(app).has_room();
    auto handles = fractional_stack_handles(
        FractionalStackElement{
            .name = in_column ? "column-widget-width-handles" : "widget-width-handles",
            .key = index,
            .fractions = widths,
            .horizontal = true,
            .fill = true,
            .resize =
                [page, in_column, index, widths](std::size_t handle, float delta, kui::App& a) {
                    StackFractions stack{
                        .fractions = widths,
                        .may_overflow = std::vector<std::uint8_t>(widths.size(), 0),
                        .min_fraction = smallest_widget_share,
                        .fill = true};
                    // Stays zero when the page update does not run, so the handle is told that
                    // nothing moved.
                    float applied = 0.0F;
                    update_page(page, a, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                        // The widths as the page holds them now: earlier steps of this drag moved
                        // them.
                        const auto& rows = in_column ? p.column_rows : p.rows;
                        // The row may have gone since the handles were built. The page's widths
                        // are taken only when their count still matches, because may_overflow was
                        // sized for the captured ones.
                        if (index < rows.size() && rows[index].widgets) {
                            std::vector<float> now = widget_shares(rows[index].widgets->read(a), a);
                            if (now.size() == widths.size())
                                stack.fractions = std::move(now);
                        }
                        applied = resize_stack_handle(stack, handle, delta);
                        // A step within the threshold is not written to the page, though its
                        // amount is still returned.
                        if (std::fabs(applied) > fractional_stack_threshold)
                            p.set_widget_widths(in_column, index, stack.fractions, pcx);
                    });
                    return applied;
                }},
        window);
    // Over the widgets alone: between the row's handle and its Add Widget column.
    auto over_widgets = kui::div();
    over_widgets.absolute()
        .top(kui::px(0))
        .bottom(kui::px(0))
        .left(kui::rems(widget_row_handle_column_rems))
        .right(kui::rems(add_column ? widget_row_add_column_rems : 0.0F));
    for (auto& handle : handles)
        over_widgets.child(std::move(handle));
    std::vector<kui::AnyElement> placed;
    placed.push_back(kui::into_any(std::move(over_widgets)));
    return placed;
}

}  // namespace kelvanor::desk
