#include "kelvanor-desk/launch_request/launch_activation.hpp"

#include "telemetry-lib/util/log.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

void activate_main_window_for_launch(const LaunchRequest& request, kui::WindowHandle main_window,
                                     kui::App& app) {
    auto shown = app.update_window(main_window, [&](kui::Window& window, kui::App&) {
        window.refresh();
        if (!request.empty()) {
            // The root view opens them once it exists; until then the request is only noted.
            telemetry::module_logger("kelvanor_desk::launch_request")
                ->info("Launch request with {} file(s), {} link(s){}", request.files.size(),
                       request.urls.size(), request.track ? " and a track" : "");
        }
    });
    (void)shown;  // a window that has gone takes no request
}

}  // namespace kelvanor::desk
