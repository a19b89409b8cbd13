/*
 * Opens a script in an editor in two steps, so that the parsing is finished before a window is
 * needed. prepare_open_editor finds the script in the library it is given, checks it against the
 * revision the caller saw, and parses it into text and a highlighter. These wait in an
 * EditorHandOff, which open_prepared_script_editor empties to build the editor and show it. The
 * slot gives up its content once, so a second open with the same slot is refused as a conflict.
 */
#include "kelvanor-desk/scripts_window/prepared_script_editor.hpp"

#include <fmt/format.h>

#include "orsolt-ui/highlighter/language_registry.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {

// The exchange empties the slot under the lock, so of two callers racing for it one gets the
// editor and the other gets nullopt.
std::optional<PreparedScriptEditor> EditorHandOff::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(editor_, std::nullopt);
}

namespace {

using application::ApplicationError;
using application::ErrorCode;

ApplicationError refusal(ErrorCode code, std::string message) {
    return ApplicationError::make(code, std::move(message));
}

}  // namespace

std::expected<PreparedEditor, ApplicationError> prepare_open_editor(std::string path,
                                                                    std::string script_revision,
                                                                    std::uint64_t expected_revision,
                                                                    const LibraryScripts& library) {
    // A null library means that nothing has been published yet. That is reported as a busy state
    // to retry, apart from not_found, which means the library is there but lacks the path.
    if (!library)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Script library publication is pending.", 250));
    std::shared_ptr<const LibraryScript> script;
    for (const auto& entry : *library)
        if (entry && entry->file_name == path) {
            script = entry;
            break;
        }
    if (!script)
        return std::unexpected(
            refusal(ErrorCode::not_found, "This script is not in the published library."));
    if (script->read_failed || !script->source)
        return std::unexpected(refusal(ErrorCode::unavailable,
                                       "The script could not be read. Reload the library after "
                                       "resolving the file error."));
    // The size is checked before the hashing and parsing below, so an oversized script costs
    // neither. A source of exactly the limit still passes.
    if (script->source->size() > editor_source_limit)
        return std::unexpected(refusal(ErrorCode::limit_exceeded,
                                       "Open scripts larger than 128 KiB directly in Kelvanor."));
    // Compared as written: an upper-case revision never matches.
    if (telemetry::to_hex(telemetry::sha256(*script->source)) != script_revision)
        return std::unexpected(refusal(ErrorCode::conflict,
                                       "The published script revision changed. Inspect the "
                                       "library again before opening it."));
    // The parse has a limit of its own, so a script within the size limit can still be refused
    // here.
    auto parsed = orsolt::ui::prepare_code_document(orsolt::ui::BuiltinLanguage::lua,
                                                    *script->source, editor_parse_limit);
    if (!parsed)
        return std::unexpected(refusal(
            ErrorCode::limit_exceeded,
            fmt::format("Cannot prepare this editor within the assistant execution limit: {}. "
                        "Open the script directly in Kelvanor.",
                        parsed.error())));
    return PreparedEditor{
        .path = std::move(path),
        .script_revision = std::move(script_revision),
        .expected_revision = expected_revision,
        .source = script->source,
        .slot = std::make_shared<EditorHandOff>(PreparedScriptEditor{
            .text = std::move(parsed->text), .highlighter = std::move(parsed->highlighter)}),
        .library = library};
}

std::expected<void, application::ApplicationError> open_prepared_script_editor(
    MathChannelManager& manager, const OpenPreparedEditor& request, kui::Window& window,
    kui::Context<MathChannelManager>& cx) {
    // A request without a slot and one whose slot is already empty end in the same refusal.
    auto prepared = request.hand_off ? request.hand_off->take() : std::nullopt;
    if (!prepared)
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::conflict,
            "This prepared editor was already consumed. Inspect Scripts and retry."));
    auto editor = MathChannelEditor::for_text(request.path, std::move(prepared->text), window,
                                              cx.app(), std::move(prepared->highlighter));
    // Without a source in the request, the base text stays as for_text left it. It is set before
    // the manager shows the editor.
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
