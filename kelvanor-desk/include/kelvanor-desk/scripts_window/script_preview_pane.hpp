#pragma once
// The preview pane under the editor: the outing, lap and reference lap choices, the notice (a
// failure or a missing prerequisite), "Waiting for preview…" while a run is in flight, and the
// latest answer: the script's messages, its summary figures and either the channel's curve or the
// events list.

#include "kelvanor-desk/scripts_window/script_preview.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// A full-width row in the kind's colour with its icon and the message.
kui::AnyElement preview_notice(PreviewNoticeKind kind, std::string message);

kui::AnyElement render_preview_pane(const kui::Entity<ScriptPreview>& preview, kui::Window& window,
                                    kui::App& app);

}  // namespace kelvanor::desk
