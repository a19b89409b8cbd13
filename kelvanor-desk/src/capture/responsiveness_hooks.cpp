#include "kelvanor-desk/capture/responsiveness_hooks.hpp"

#include "ui-framework/app_hooks.hpp"

namespace kelvanor::desk {

void install_responsiveness_hooks(kui::App& app,
                                  std::shared_ptr<application::Responsiveness> tracker,
                                  kui::WindowHandle main_window) {
    app.set_global(kui::AppHooks{
        .input = [tracker](kui::App&) { (void)tracker->note_interaction(); },
        // Every frame is the last frame seen; only the main window's opens the next pacing slot.
        .frame =
            [tracker, main_window](kui::App&, kui::WindowHandle window) {
                if (window == main_window)
                    tracker->note_main_window_frame();
                else
                    tracker->note_window_frame();
            },
        // Every window's frames count in the frame timing the assistant reads.
        .frame_timing =
            [tracker](kui::App&, kui::WindowHandle, std::chrono::nanoseconds construction,
                      std::chrono::nanoseconds submission) {
                tracker->record_frame_cpu(construction, submission);
            },
        .step_timing =
            [tracker](kui::App&, kui::Instant start, kui::Duration duration) {
                tracker->record_timing_sample(start, duration);
            },
    });
}

}  // namespace kelvanor::desk
