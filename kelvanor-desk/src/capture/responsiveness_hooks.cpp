#include "kelvanor-desk/capture/responsiveness_hooks.hpp"

#include "ui-framework/app_hooks.hpp"

namespace kelvanor::desk {

void install_responsiveness_hooks(kui::App& app,
                                  std::shared_ptr<application::Responsiveness> tracker,
                                  kui::WindowHandle main_window) {
    app.set_global(kui::AppHooks{
        .input = [tracker](kui::App&) { (void)tracker->note_interaction(); },
        // Frames of other windows leave the pacing of the main window's steps alone.
        .frame =
            [tracker, main_window](kui::App&, kui::WindowHandle window) {
                if (window == main_window)
                    tracker->begin_frame();
            },
        // Every window's frames count in the frame timing the assistant reads.
        .frame_timing =
            [tracker](kui::App&, kui::WindowHandle, std::chrono::nanoseconds construction,
                      std::chrono::nanoseconds submission) {
                tracker->record_frame_cpu(construction, submission);
            },
    });
}

}  // namespace kelvanor::desk
