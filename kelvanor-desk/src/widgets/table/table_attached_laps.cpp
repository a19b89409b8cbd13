// The lap table's side of a file joining the loaded outings: its metrics' traces, read by the
// laps computed ahead for them, and the hand-over of those laps.
#include "kelvanor-desk/widgets/table/table_view.hpp"

#include <algorithm>

namespace kelvanor::desk::widgets {

const traces::ChannelTrace* TableView::metric_trace_at(std::size_t metric) const {
    return metric < traces_.size() && traces_[metric] ? &*traces_[metric] : nullptr;
}

bool TableView::any_metric_loading() {
    return std::any_of(traces_.begin(), traces_.end(),
                       [](std::optional<traces::ChannelTrace>& trace) {
                           return trace && trace->any_lap_loading();
                       });
}

void TableView::adopt_attached_laps(std::vector<std::optional<traces::ChannelTrace>>& ahead,
                                    kui::Context<TableView>& cx) {
    for (std::size_t i = 0; i < traces_.size() && i < ahead.size(); ++i)
        if (traces_[i] && ahead[i])
            traces_[i]->adopt_lap_caches(*ahead[i]);
    discard_prepared(cx.app());
    cx.notify();
}

}  // namespace kelvanor::desk::widgets
