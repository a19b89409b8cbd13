#pragma once
// Reading a math channel script again from the library into its editor. The file is read on
// the background executor; the result applies on the UI thread only when the user did not type
// meanwhile (the editor's content generation is unchanged), else a warning says the edits were
// kept. A failed read is shown as an error notification carrying the failure's message.

#include <cstdint>
#include <expected>
#include <string>

#include "kelvanor-desk/scripts_window/script_editor.hpp"

namespace kelvanor::desk {

inline constexpr const char* reload_kept_edits_message =
    "The buffer changed during reload. Your edits were kept.";

struct MathChannelReload {
    // The editor's content generation when the reload started.
    std::uint64_t buffer_version = 0;
    // The script's text as the library holds it, or the failure's message.
    std::expected<std::string, std::string> text;
    // Whether that text differs from the editor's when the reload started, found off the UI
    // thread; the editor's text is replaced only then.
    bool differs_from_editor = true;
};

// UI thread: the result applied to the editor (nothing once it has gone).
void apply_math_channel_reload(const kui::WeakEntity<MathChannelEditor>& editor,
                               MathChannelReload reload, kui::WindowHandle window, kui::App& app);

// Starts a reload unless one is pending.
void reload_math_channel(const kui::Entity<MathChannelEditor>& editor, kui::Window& window,
                         kui::App& app);

}  // namespace kelvanor::desk
