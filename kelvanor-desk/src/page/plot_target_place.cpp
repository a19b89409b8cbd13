/*
 * Finds the page on which an axis or a trace lies now, and whether the open settings hold its
 * axis. The registered views for the identity are tried one by one: from the view to its plot, to
 * the axis entry that holds the view, and on to the page. Where that chain breaks decides which
 * miss is reported. Everything is read afresh on each call, so a target that was moved or removed
 * is noticed.
 */
#include "kelvanor-desk/page/plot_target_place.hpp"

#include <algorithm>
#include <optional>

#include "kelvanor-desk-model/state/page_tokens.hpp"
#include "kelvanor-desk-model/state/settings_targets.hpp"
#include "kelvanor-desk/page/axis_membership.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;
using Place = std::expected<PlotTargetPlace, PlotTargetMiss>;

// The axis of the plot that holds the view now; none once the axis was taken out of it.
const PlotAxisTraces* axis_holding(const TelemetryPlot& plot, kui::EntityId view) {
    // An axis entry may have no view, so that is tested before the ids are compared. The pointer
    // returned leads into the plot's own list and holds only while that list is unchanged.
    const auto found = std::ranges::find_if(plot.axes(), [&](const PlotAxisTraces& axis) {
        return axis.view && axis.view->id() == view;
    });
    return found == plot.axes().end() ? nullptr : &*found;
}

bool draws_trace(const PlotAxisTraces& axis, const Uuid& trace) {
    return std::ranges::any_of(
        axis.traces, [&](const traces::ChannelTrace& drawn) { return drawn.id() == trace.bytes; });
}

// The plot's page while the root view lists it and it still holds the axis.
std::optional<kui::Entity<TelemetryPage>> listed_page_holding(const TelemetryPlot& plot,
                                                              const Uuid& axis,
                                                              const kui::App& app) {
    // The order matters: the page must be alive before its id can be looked up or its rows read.
    auto page = plot.page().upgrade();
    if (!page || PageTokens::lookup(page->id(), app) == nullptr ||
        !page_holds_axis(page->read(app), axis, app))
        return std::nullopt;
    return page;
}

Place place_through(PlotTargetKind kind, const Uuid& identity,
                    const kui::Entity<PlotAxisView>& view, const kui::App& app) {
    const auto plot = view.read(app).plot.upgrade();
    // A plot that is gone and an axis taken out of its plot both end as a null axis, and both
    // count as off_page.
    const PlotAxisTraces* axis = plot ? axis_holding(plot->read(app), view.id()) : nullptr;
    if (axis == nullptr)
        return std::unexpected(PlotTargetMiss::off_page);
    // The view can outlive the identity it was found under, so the axis it shows now is compared
    // again. For a trace the axis may be any, as long as it still draws that trace.
    if (kind == PlotTargetKind::axis && axis->axis.id() != identity)
        return std::unexpected(PlotTargetMiss::identity_changed);
    if (kind == PlotTargetKind::trace && !draws_trace(*axis, identity))
        return std::unexpected(PlotTargetMiss::gone);
    const auto page = listed_page_holding(plot->read(app), axis->axis.id(), app);
    if (!page)
        return std::unexpected(PlotTargetMiss::off_page);
    return PlotTargetPlace{
        .page = page->id(),
        .settings_open = open_settings_plot_holds_axis(page->read(app), axis->axis.id(), app)};
}

}  // namespace

std::expected<PlotTargetPlace, PlotTargetMiss> place_of_plot_target(PlotTargetKind kind,
                                                                    const Uuid& identity,
                                                                    const kui::App& app) {
    // The place and the miss leave the predicate through these two variables, since resolve itself
    // hands back only a view.
    std::optional<PlotTargetPlace> placed;
    std::optional<PlotTargetMiss> first_miss;
    const auto lies_on_page = [&](const kui::Entity<PlotAxisView>& view) {
        Place place = place_through(kind, identity, view, app);
        if (place)
            placed = *place;
        else if (!first_miss)
            first_miss = place.error();
        return place.has_value();
    };
    // The view found is the one `lies_on_page` placed; its place is all the caller needs.
    if (kind == PlotTargetKind::axis) {
        if (const auto* axes = find_targets<PlotAxisView>(app))
            (void)axes->resolve(identity, lies_on_page);
    } else if (const auto* traces = find_child_targets<PlotAxisView>(app)) {
        (void)traces->resolve(identity, lies_on_page);
    }
    if (placed)
        return *placed;
    // With no registry, or no view tried for this identity, there is no recorded miss and the
    // target counts as gone.
    return std::unexpected(first_miss.value_or(PlotTargetMiss::gone));
}

}  // namespace kelvanor::desk
