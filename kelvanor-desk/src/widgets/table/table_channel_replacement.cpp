// The assistant's change of one metric's channel in a live table: the trace prepared for the
// metric takes the place of the metric's trace, and the rows are prepared again from it.

#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"

namespace kelvanor::desk::widgets {

std::expected<traces::ChannelTrace, application::ApplicationError> TableView::replace_channel_trace(
    const PersistedTableWidget& saved, std::uint64_t slot, traces::ChannelTrace prepared,
    kui::Context<TableView>& cx) {
    if (slot >= saved_.metrics.size() || slot >= saved.metrics.size())
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::invalid_arguments, "Widget channel no longer exists."));
    cx.notify();
    const bool in_place = traces_built_ && !scope_change_ && slot < traces_.size() &&
                          saved.metrics.size() == saved_.metrics.size() &&
                          saved.scope == traces_scope_ && saved.metrics[slot].channel.channel &&
                          &prepared.environment() == environment_.get();
    if (!in_place) {
        set_saved(saved, cx.app());
        traces_built_ = false;  // every trace is built again from the saved form
        return prepared;
    }
    saved_ = saved;
    compared_saved_.reset();
    discard_prepared(cx.app());
    std::optional<traces::ChannelTrace>& held = traces_[slot];
    traces::ChannelTrace replaced = install_prepared_trace(
        held, std::move(prepared), saved_.metrics[slot].channel, cx.app(), *environment_);
    held->set_collect_statistics(true);
    return replaced;
}

}  // namespace kelvanor::desk::widgets
