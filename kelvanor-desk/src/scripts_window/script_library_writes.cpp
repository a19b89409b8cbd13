#include "kelvanor-desk/scripts_window/script_library_writes.hpp"

#include <vector>

#include "kelvanor-application/scripts/library_writes.hpp"
#include "kelvanor-desk-model/math_channels/library_edits.hpp"

namespace kelvanor::desk {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

std::expected<std::shared_ptr<const std::string>, std::string> save_library_script_text(
    const std::filesystem::path& root, const std::string& path, const std::string& base_text,
    const std::string& text) {
    auto written = application::write_library_script(
        root, path, application::sha256_hex(bytes_of(base_text)), bytes_of(text));
    if (!written)
        return std::unexpected(written.error().message);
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
