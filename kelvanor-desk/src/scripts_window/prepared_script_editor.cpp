#include "kelvanor-desk/scripts_window/prepared_script_editor.hpp"

namespace kelvanor::desk {

std::optional<PreparedScriptEditor> EditorHandOff::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(editor_, std::nullopt);
}

std::expected<void, application::ApplicationError> open_prepared_script_editor(
    MathChannelManager& manager, const OpenPreparedEditor& request, kui::Window& window,
    kui::Context<MathChannelManager>& cx) {
    auto prepared = request.hand_off ? request.hand_off->take() : std::nullopt;
    if (!prepared)
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::conflict,
            "This prepared editor was already consumed. Inspect Scripts and retry."));
    auto editor =
        MathChannelEditor::for_text(request.path, std::move(prepared->text), window, cx.app());
    if (request.source) {
        // Unsaved changes are measured against the library's text, not the prepared one.
        cx.app().update(editor, [&](MathChannelEditor& opened, kui::Context<MathChannelEditor>&) {
            opened.base_text = request.source;
        });
    }
    manager.show_editor(request.path, std::move(editor), cx);
    return {};
}

}  // namespace kelvanor::desk
