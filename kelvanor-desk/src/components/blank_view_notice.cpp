#include "kelvanor-desk/components/blank_view_notice.hpp"

#include <algorithm>

#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

std::optional<std::string> trace_blank_reason(const traces::ChannelTrace& trace,
                                              const kui::App& app, bool on_lap_axis) {
    if (auto failure = library_script_failure(trace.channel(), app))
        return failure;
    return traces::blank_trace_reason(trace, on_lap_axis);
}

std::optional<std::string> trace_blank_reason(const std::optional<traces::ChannelTrace>& trace,
                                              const kui::App& app, bool on_lap_axis) {
    if (!trace)
        return traces::blank_trace_reason(trace, on_lap_axis);
    return trace_blank_reason(*trace, app, on_lap_axis);
}

std::vector<std::string> blank_view_reasons(const kui::App& app,
                                            const std::vector<std::optional<std::string>>& traces,
                                            BlankWhen when, bool on_track_axis) {
    if (on_track_axis && track_distance_unavailable(app))
        return {std::string(no_track_distance_text)};
    const auto blank = static_cast<std::size_t>(
        std::count_if(traces.begin(), traces.end(), [](const auto& r) { return r.has_value(); }));
    const bool is_blank =
        when == BlankWhen::any_trace_blank ? blank > 0 : blank > 0 && blank == traces.size();
    std::vector<std::string> reasons;
    if (!is_blank)
        return reasons;
    for (const auto& reason : traces)
        if (reason && std::find(reasons.begin(), reasons.end(), *reason) == reasons.end())
            reasons.push_back(*reason);
    return reasons;
}

std::vector<std::string> with_script_failures(
    std::vector<std::string> said, const std::vector<std::optional<std::string>>& failures) {
    if (!said.empty())
        return said;
    for (const auto& failure : failures)
        if (failure && std::find(said.begin(), said.end(), *failure) == said.end())
            said.push_back(*failure);
    return said;
}

std::optional<kui::AnyElement> blank_view_notice(const std::vector<std::string>& reasons,
                                                 std::string_view id) {
    if (reasons.empty())
        return std::nullopt;
    // The lines sit on the view's own panel colour, so that grid lines or paths drawn beneath
    // never run through the text. They are centred while they fit; in a view too short
    // for every line the auto margins give way, so the lines start at the top and never squeeze
    // over one another.
    auto lines = kui::div()
                     .flex()
                     .flex_col()
                     .flex_shrink_0()
                     .my_auto()
                     .max_w(kui::relative(1.0F))
                     .items_center()
                     .gap(kui::px(2))
                     .px(kui::px(8))
                     .py(kui::px(4))
                     .rounded(kui::px(4))
                     .bg(design::design_color("panel"));
    for (const std::string& reason : reasons)
        lines.child(
            kui::div().flex_shrink_0().text_center().child(kui::text(kui::SharedString(reason))));
    return kui::into_any(kui::div()
                             .id(kui::ElementId(kui::SharedString(std::string(id))))
                             .absolute()
                             .inset(kui::px(0))
                             .flex()
                             .flex_col()
                             .items_center()
                             .overflow_hidden()
                             .text_color(design::design_color("muted"))
                             .child(std::move(lines)));
}

}  // namespace kelvanor::desk
