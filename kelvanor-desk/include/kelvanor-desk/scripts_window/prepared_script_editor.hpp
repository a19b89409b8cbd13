#pragma once
// A script editor prepared away from the scripts window (for instance by the assistant's
// script navigation) reaches the window through a one-shot hand-off: whoever takes the prepared
// editor first opens it, and the slot stays empty for good, so a repeated or late request can
// never open a second editor from the same preparation.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"

namespace kelvanor::desk {

// The editor's initial state: the text it opens with.
struct PreparedScriptEditor {
    std::string text;
    // The text's highlighter, parsed where the text was prepared; none parses it on opening.
    std::optional<orsolt::ui::SyntaxHighlighter> highlighter{};
};

class EditorHandOff {
  public:
    explicit EditorHandOff(PreparedScriptEditor editor) : editor_(std::move(editor)) {}
    // Of two takers, at most one receives the editor.
    std::optional<PreparedScriptEditor> take();

  private:
    std::mutex mutex_;
    std::optional<PreparedScriptEditor> editor_;
};

// An editor the assistant asked for, prepared away from the UI thread against the published
// library: the script's text checked (size, revision) and parsed once within the assistant's
// budget, waiting in its hand-off for the commit. `library` is the snapshot it was read from; the
// commit refuses when the window's library is no longer that very snapshot.
struct PreparedEditor {
    std::string path;
    std::string script_revision;
    std::uint64_t expected_revision = 0;
    std::shared_ptr<const std::string> source;
    std::shared_ptr<EditorHandOff> slot;
    LibraryScripts library;
};

inline constexpr std::size_t editor_source_limit = 131'072;  // 128 KiB
inline constexpr std::chrono::milliseconds editor_parse_limit{20};

// The first failing check ends it: no library yet (busy), the path not listed, an unreadable or
// oversized script, a revision other than the source's lower-case SHA-256, a first parse that
// fails or takes longer than 20 ms. Safe on any thread: it reads only the immutable snapshot.
std::expected<PreparedEditor, application::ApplicationError> prepare_open_editor(
    std::string path, std::string script_revision, std::uint64_t expected_revision,
    const LibraryScripts& library);

struct OpenPreparedEditor {
    std::string path;  // library-relative
    std::shared_ptr<EditorHandOff> hand_off;
    std::shared_ptr<const std::string> source;  // the library's text when it was prepared
};

// Inside an update of the manager: the prepared editor becomes the window's current editor of
// the path (the previous one is released). An emptied hand-off is conflict "This prepared editor
// was already consumed. Inspect Scripts and retry." and changes nothing.
std::expected<void, application::ApplicationError> open_prepared_script_editor(
    MathChannelManager& manager, const OpenPreparedEditor& request, kui::Window& window,
    kui::Context<MathChannelManager>& cx);

}  // namespace kelvanor::desk
