/*
 * Declares the stored form of LayoutState, a single flag that may be absent from the record, with
 * unknown keys skipped.
 */
#include "kelvanor-desk/root/layout_state.hpp"

namespace kelvanor::desk::root {

const application::RecordSpec<LayoutState>& LayoutState::spec() {
    // Static because a reference to it is returned; it is built once, on the first call.
    static const auto spec = application::declare_record<LayoutState>(
        {.name = "LayoutState",
         .identity = "kelvanor_desk::root::LayoutState",
         .unknown_keys = application::UnknownKeys::skip},
        {application::field<&LayoutState::video_panel_popped_out, application::kinds::Bool>(
            "video_panel_popped_out",
            {.defaulted = true,
             .description = "the video panel is shown in its own window instead of the page "
                            "column"})});
    return spec;
}

}  // namespace kelvanor::desk::root
