#include "kelvanor-desk/scripts_window/script_library_writes.hpp"

#include <vector>

#include "kelvanor-application/scripts/library_writes.hpp"

namespace kelvanor::desk {
namespace {

constexpr int most_numbered_names = 1000;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool ends_with_script_extension(const std::string& name) {
    return name.ends_with(".luau") || name.ends_with(".lua");
}

// "name.luau" for the nth try: the name itself first, then "name-2.luau" and on.
std::string numbered(const std::string& name, int n) {
    if (n == 1)
        return name;
    const auto dot = name.rfind('.');
    return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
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
    if (!ends_with_script_extension(name))
        name += ".luau";
    for (int n = 1; n <= most_numbered_names; ++n) {
        const std::string path = numbered(name, n);
        auto file = application::resolve_library_script_path(root, path);
        if (!file)
            return std::unexpected(file.error().message);
        std::error_code error;
        if (std::filesystem::exists(*file, error))
            continue;
        auto created = application::write_library_script(root, path, std::nullopt, bytes_of(text));
        if (!created)
            return std::unexpected(created.error().message);
        return CreatedScript{.path = path, .text = std::make_shared<const std::string>(text)};
    }
    return std::unexpected("Every numbered name of " + name + " is taken.");
}

}  // namespace kelvanor::desk
