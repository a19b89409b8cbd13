/*
 * Turns library-relative script paths into file system paths and back, and reads script bytes
 * under a size limit. resolve_library_script_path splits the path, refuses bad pieces and checks
 * the root and each growing prefix for links; library_relative_path goes the other way by
 * comparing components, without touching the disk. Both functions that read by path end in
 * read_script_source, which works on an open handle. Failures travel as ApplicationError values,
 * except in read_library_script_exact, which turns them into an empty optional.
 */
#include "kelvanor-application/scripts/library_paths.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

constexpr std::string_view refused_path_message =
    "Use a script path relative to the library, without links or reserved directories.";
// The length is given because the first character is a NUL, at which a view built from the bare
// literal would end, leaving an empty set.
constexpr std::string_view forbidden_characters{"\0\"*:<>?|", 8};

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through untouched,
// whatever the locale.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return lower;
}

std::string upper_ascii(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    });
    return upper;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        // Length 0 marks a byte that cannot start a character, such as a continuation byte. The
        // second test keeps the loop below inside the text: E2 82 at the very end asks for three
        // bytes where two are left.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Windows refuses these names for files in every folder, with any extension.
bool is_device_name(std::string_view piece) {
    // The stem ends at the first dot, so con.tar.lua gives CON and is refused, while COM10.lua
    // gives a five-character stem and passes.
    const std::string stem = upper_ascii(piece.substr(0, piece.find('.')));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool piece_refused(std::string_view piece, bool last) {
    if (piece.empty() || piece == "." || piece == "..") {
        return true;
    }
    if (piece.find_first_of(forbidden_characters) != std::string_view::npos) {
        return true;
    }
    // Windows drops trailing spaces and dots from names, so two different strings could otherwise
    // reach one file.
    if (piece.back() == ' ' || piece.back() == '.') {
        return true;
    }
    // Only folders are tested: trash/a.lua is refused here, whereas a final piece named trash
    // fails later for lacking a script extension.
    if (!last && is_reserved_library_directory(piece)) {
        return true;
    }
    return is_device_name(piece);
}

ApplicationError refused_path() {
    return ApplicationError::make(ErrorCode::invalid_arguments, refused_path_message);
}

// Nothing at the path or something that is not a link; a link is refused.
std::expected<void, ApplicationError> check_not_link(const fs::path& path) {
    auto kind = platform::inspect_no_follow(path);
    if (!kind) {
        return std::unexpected(application_error_from_io(kind.error()));
    }
    if (*kind == FileKind::link) {
        return std::unexpected(refused_path());
    }
    return {};
}

// Keeps empty pieces, which piece_refused then rejects: /a.lua splits into an empty piece and
// a.lua, so absolute paths and doubled slashes need no test of their own. The result has at least
// one piece, and its views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_pieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        pieces.push_back(
            path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) {
            return pieces;
        }
        start = slash + 1;
    }
}

// Compares names byte for byte, so Main.lua does not count as main.lua. A folder that cannot be
// opened counts as lacking the entry.
bool folder_has_entry(const fs::path& folder, std::string_view name) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

}  // namespace

bool is_reserved_library_directory(std::string_view name) {
    const std::string lower = lower_ascii(name);
    return lower == "trash" || lower == ".kelvanor-state" || lower == "examples";
}

bool is_script_file_name(std::string_view name) {
    if (!is_valid_utf8(name)) {
        return false;
    }
    const std::string lower = lower_ascii(name);
    // Declaration files must be ruled out first, since types.d.lua also ends in .lua.
    if (ends_with(lower, ".d.lua") || ends_with(lower, ".d.luau")) {
        return false;
    }
    return ends_with(lower, ".lua") || ends_with(lower, ".luau");
}

std::expected<fs::path, ApplicationError> resolve_library_script_path(const fs::path& root,
                                                                      std::string_view path) {
    if (auto root_checked = check_not_link(root); !root_checked) {
        return std::unexpected(root_checked.error());
    }
    // A backslash separates folders on Windows but would sit inside a single piece here, so it is
    // refused before splitting.
    if (path.empty() || path.size() > script_path_limit_bytes ||
        path.find('\\') != std::string_view::npos) {
        return std::unexpected(refused_path());
    }
    const auto pieces = split_pieces(path);
    fs::path built = root;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (piece_refused(pieces[i], i + 1 == pieces.size())) {
            return std::unexpected(refused_path());
        }
        built /= std::string(pieces[i]);
        // Checks each prefix in turn: for a/b.lua, first a, then a/b.lua. A prefix that does not
        // exist passes, so the path of a new script resolves too.
        if (auto checked = check_not_link(built); !checked) {
            return std::unexpected(checked.error());
        }
    }
    if (!is_script_file_name(pieces.back())) {
        return std::unexpected(refused_path());
    }
    return built;
}

std::expected<std::string, ApplicationError> library_relative_path(const fs::path& root,
                                                                   const fs::path& path) {
    auto remaining = path.begin();
    for (const auto& component : root) {
        // A root written with a trailing slash ends in an empty component; skipping it lets /lib/
        // match /lib/a/b.lua and yield a/b.lua.
        if (component.empty()) {
            continue;
        }
        if (remaining == path.end() || *remaining != component) {
            return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                          "Path is outside the script library."));
        }
        ++remaining;
    }
    std::string relative;
    for (; remaining != path.end(); ++remaining) {
        const std::string name = remaining->string();
        if (name.empty() && std::next(remaining) == path.end()) {
            continue;  // a trailing separator
        }
        if (name.empty() || name == "." || name == ".." || name == "/" || !is_valid_utf8(name)) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments,
                "Script paths must be valid Unicode library-relative paths."));
        }
        if (!relative.empty()) {
            relative += '/';
        }
        relative += name;
    }
    // Empty when the path is the root itself.
    return relative;
}

std::expected<std::vector<std::uint8_t>, ApplicationError> read_script_source(
    const platform::FileHandle& file) {
    auto size = platform::file_size(file);
    if (!size) {
        return std::unexpected(application_error_from_io(size.error()));
    }
    if (*size > script_source_limit_bytes) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      "Script exceeds the 4 MiB source limit."));
    }
    // Asks for one byte more than allowed, so a file that grew after its size was taken fails the
    // next check instead of being cut to the limit.
    auto bytes = platform::read_from_start(file, script_source_limit_bytes + 1,
                                           static_cast<std::size_t>(*size));
    if (!bytes) {
        return std::unexpected(application_error_from_io(bytes.error()));
    }
    if (bytes->size() > script_source_limit_bytes) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      "Script grew beyond the source limit."));
    }
    return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, ApplicationError> read_script_file(const fs::path& path) {
    auto file = platform::open_read(path);
    if (!file) {
        return std::unexpected(application_error_from_io(file.error()));
    }
    return read_script_source(*file);
}

std::optional<ScriptBytes> read_library_script_exact(const fs::path& root, std::string_view path) {
    auto resolved = resolve_library_script_path(root, path);
    if (!resolved) {
        return std::nullopt;
    }
    fs::path folder = root;
    // A file system that ignores case would also open a differently spelled name, so each piece
    // must appear in its folder's listing exactly as given.
    for (std::string_view piece : split_pieces(path)) {
        if (!folder_has_entry(folder, piece)) {
            return std::nullopt;
        }
        folder /= std::string(piece);
    }
    auto file = platform::open_read_no_follow(*resolved);
    // The kind is asked of the open handle, so it describes the file about to be read even if the
    // path has changed since. A failed inspection counts as other and is turned down.
    if (!file || platform::inspect_handle(*file).value_or(FileKind::other) != FileKind::regular) {
        return std::nullopt;
    }
    auto bytes = read_script_source(*file);
    if (!bytes) {
        return std::nullopt;
    }
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
    return telemetry::to_hex(telemetry::sha256(std::span<const std::uint8_t>(bytes)));
}

// System errors become unavailable, which is how scan_file tells them from a script that is too
// large.
ApplicationError application_error_from_io(const platform::OsError& error) {
    return ApplicationError::make(ErrorCode::unavailable, error.message);
}

ApplicationError script_not_utf8() {
    return ApplicationError::make(ErrorCode::unavailable, "stream did not contain valid UTF-8");
}

ApplicationError script_changed_on_disk() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "The script changed on disk. Reload it before saving, deleting, or restoring it.");
}

}  // namespace kelvanor::application
