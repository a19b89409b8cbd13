/*
 * Decides which files an import accepts and what names they carry to the cloud. The checks look at
 * the last path component, and an extension, stem or label that is not well-formed UTF-8 is
 * refused or replaced by a fallback. A new track's name comes down a chain: the name stored in the
 * track file, then the file's stem, then a fixed text. The functions share no state, so they can
 * be called in any order.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"

#include "kelvanor-desk-model/util/ascii_lower.hpp"

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "telemetry-lib/track/track_file.hpp"

#include <algorithm>
#include <array>

namespace kelvanor::desk {
namespace {

namespace transfers = application::records::cloud_transfers;

// Entries are lower case and have no dot: the check lower-cases the file's extension and then
// compares exactly, so an entry with a capital would never match.
constexpr std::array<std::string_view, 1> track_definition_extensions{"ktrck"};
constexpr std::array<std::string_view, 5> telemetry_extensions{"kln", "ibt", "vbo", "xkln",
                                                               "duckdb"};
constexpr const char* fallback_track_name = "Imported Track";
constexpr const char* fallback_file_label = "selected file";

// Whether every byte sequence is well-formed UTF-8 (no overlongs, surrogates or values past
// U+10FFFF): a name that is not valid text has no usable extension or label.
bool is_valid_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // The lead byte gives the length and its own low bits; each following byte adds six
            // more. C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
            length = 2, value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read past it.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the least value that needs that many bytes. C0 AF decodes to
        // 0x2F, which is below 0x80 for two bytes, so it is refused as overlong.
        constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The text after the final component's last dot; none without a dot, when the dot leads or
// the component is "..", and when the extension is not valid text.
std::optional<std::string> extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    // "run.tar.gz" gives "gz"; a name ending in a dot gives an empty extension, not none.
    std::string extension = name.substr(dot + 1);
    if (!is_valid_text(extension)) {
        return std::nullopt;
    }
    return extension;
}

// The name without its last extension: "a.b.ktrck" gives "a.b". Where extension_of sees no
// extension because of the dot's place, as in ".ktrck", the whole name is the stem.
std::optional<std::string> file_stem(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty()) {
        return std::nullopt;
    }
    const auto dot = name.rfind('.');
    std::string stem =
        (name == ".." || dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    if (stem.empty() || !is_valid_text(stem)) {
        return std::nullopt;
    }
    return stem;
}

}  // namespace

std::expected<void, std::string> check_import_extension(std::uint8_t kind,
                                                        const std::filesystem::path& data_file) {
    // A missing extension becomes the empty string, which `accepted` refuses like any unlisted
    // one.
    const std::string extension = ascii_lower(extension_of(data_file).value_or(""));
    const auto accepted = [&](const auto& list) {
        return !extension.empty() && std::find(list.begin(), list.end(), extension) != list.end();
    };
    // Kind 0 is checked against the track definitions; every other value falls to the telemetry
    // list.
    const bool fits =
        kind == 0 ? accepted(track_definition_extensions) : accepted(telemetry_extensions);
    if (!fits) {
        return std::unexpected("." + extension + " is not accepted for this import.");
    }
    return {};
}

// Compares without regard to case; `extension` is given without its dot. A path with no usable
// extension matches nothing, not even an empty `extension`.
bool path_extension_is(const std::filesystem::path& path, std::string_view extension) {
    const auto own = extension_of(path);
    return own && own->size() == extension.size() &&
           ascii_lower(*own) == ascii_lower(std::string(extension));
}

std::string file_label(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !is_valid_text(name)) {
        return fallback_file_label;
    }
    return name;
}

std::optional<std::string> embedded_track_name(const std::filesystem::path& path) {
    auto track = telemetry::load_track_file(path);
    if (!track) {
        return std::nullopt;  // an unreadable file only means the name comes from elsewhere
    }
    const std::string_view name = trim_white_space(track->name());
    // A name of nothing but white space counts as none, so that track_choice_for_file goes on to
    // the file's stem.
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

transfers::TrackChoice track_choice_for_file(const std::filesystem::path& path) {
    std::string name = embedded_track_name(path)
                           .or_else([&] { return file_stem(path); })
                           .value_or(fallback_track_name);
    return transfers::TrackChoice{transfers::NewTrack{.name = std::move(name)}};
}

// Joins the person's name for the file with the source's real extension, in its original case:
// "Morning" for "a.KLN" gives "Morning.KLN" if sanitising leaves the name as it is. A display name
// that cannot be sanitised gives way to `described_name`.
std::string upload_file_name(std::string_view display_name, const std::filesystem::path& source,
                             const std::string& described_name) {
    const auto sanitised = sanitize_file_name(display_name);
    if (!sanitised) {
        return described_name;
    }
    if (const auto extension = extension_of(source)) {
        return *sanitised + "." + *extension;
    }
    return *sanitised;
}

transfers::FileDescriptor file_descriptor_record(const FileDescriptor& file) {
    return {.client_file_id = file.client_file_id,
            .file_name = file.file_name,
            .content_type = file.content_type,
            .size_bytes = file.size_bytes,
            .sha256 = file.sha256};
}

}  // namespace kelvanor::desk
