/*
 * Passes a changed channel argument to the widget's binding call, then requests fresh data, clears
 * the lookup tables and refreshes the app's windows.
 */
#include "kelvanor-desk/widgets/widget_argument_binding.hpp"

#include <utility>

namespace kelvanor::desk::widgets {

void apply_widget_argument_binding(StintView& widget, const ArgumentBindingHandler& handler,
                                   ArgumentBindingChange change, kui::Context<StintView>& cx) {
    // Any guard other than zero leaves the widget untouched.
    if (handler.guard != 0)
        return;  // the change, and the binding it holds, ends here
    (void)widget.bind_channel_argument(handler.channel, change.argument, std::move(change.binding),
                                       cx.app());
    widget.request_data_refresh();
    widget.clear_lookup_tables(cx.app());
    cx.notify();
    cx.app().refresh_windows();
}

}  // namespace kelvanor::desk::widgets
