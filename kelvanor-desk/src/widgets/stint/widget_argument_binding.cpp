#include "kelvanor-desk/widgets/stint/widget_argument_binding.hpp"

#include <utility>

namespace kelvanor::desk::widgets {

void apply_widget_argument_binding(StintView& widget, const ArgumentBindingHandler& handler,
                                   ArgumentBindingChange change, kui::Context<StintView>& cx) {
    // With a guard, or for a channel that has gone, the change and the binding it holds end here.
    if (handler.guard != 0 || !widget.has_slot(handler.channel))
        return;
    (void)widget.bind_channel_argument(handler.channel, change.argument, std::move(change.binding),
                                       cx.app());
    widget.request_data_refresh();
    widget.clear_lookup_tables(cx.app());
    cx.notify();
    cx.app().refresh_windows();
}

}  // namespace kelvanor::desk::widgets
