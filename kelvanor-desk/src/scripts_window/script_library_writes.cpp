/*
 * Wraps the library's save and create calls so that success also returns the written text as a
 * shared immutable string, while errors pass through unchanged.
 */
#include "kelvanor-desk/scripts_window/script_library_writes.hpp"

#include "kelvanor-desk-model/math_channels/library_edits.hpp"

namespace kelvanor::desk {

std::expected<std::shared_ptr<const std::string>, std::string> save_library_script_text(
    const std::filesystem::path& root, const std::string& path, const std::string& base_text,
    const std::string& text) {
    // The base text is handed on beside the new one, so the save knows which version the edit
    // started from.
    auto saved = save_library_script_file(root, path, base_text, text);
    if (!saved)
        return std::unexpected(std::move(saved.error()));
    return std::make_shared<const std::string>(text);
}

std::expected<CreatedScript, std::string> create_library_script_text(
    const std::filesystem::path& root, std::string name, const std::string& text) {
    auto created = create_library_script_file(root, std::move(name), text);
    if (!created)
        return std::unexpected(std::move(created.error()));
    return CreatedScript{.path = std::move(*created),
                         .text = std::make_shared<const std::string>(text)};
}

}  // namespace kelvanor::desk
