// Reads a face's character map, glyph count and family name straight from its tables, following
// the font engine's choices: the last Unicode character map in the face's list, a character
// mapped only to a glyph below the glyph count, and the family from the names the engine prefers
// (the weight-width-slope family, then the typographic family, then the font family, unless the
// face says its font family is already weight-width-slope). Anything this reader does not follow
// exactly is refused, so a caller never trusts a guess.

#include "text/font_coverage.hpp"

#include <algorithm>
#include <cstdint>

namespace kui::detail {

namespace {

constexpr std::uint16_t platform_unicode = 0;
constexpr std::uint16_t platform_mac = 1;
constexpr std::uint16_t platform_iso = 2;
constexpr std::uint16_t platform_windows = 3;
constexpr std::uint16_t windows_symbol = 0;
constexpr std::uint16_t windows_bmp = 1;
constexpr std::uint16_t windows_full = 10;
constexpr std::uint16_t unicode_variation_sequences = 5;
constexpr std::uint16_t english_language_mask = 0x3FF;
constexpr std::uint16_t english_language = 0x009;
constexpr std::uint16_t name_font_family = 1;
constexpr std::uint16_t name_typographic_family = 16;
constexpr std::uint16_t name_wws_family = 21;
constexpr std::uint16_t fs_selection_wws = 1U << 8;
constexpr std::size_t os2_fs_selection_at = 62;
constexpr char32_t last_code_point = 0x10FFFF;

// Big-endian reads that refuse to run past the bytes.
struct Bytes {
    std::span<const unsigned char> data;

    std::optional<std::uint16_t> u16(std::size_t at) const {
        if (at > data.size() || data.size() - at < 2)
            return std::nullopt;
        return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        auto high = u16(at);
        auto low = u16(at + 2);
        if (!high || !low)
            return std::nullopt;
        return std::uint32_t{*high} << 16 | *low;
    }
    std::optional<Bytes> slice(std::size_t at, std::size_t length) const {
        if (at > data.size() || data.size() - at < length)
            return std::nullopt;
        return Bytes{data.subspan(at, length)};
    }
};

constexpr std::uint32_t tag(const char (&name)[5]) {
    return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(name[3])};
}

std::optional<Bytes> find_table(const Bytes& font, std::uint32_t wanted) {
    const auto count = font.u16(4);
    for (std::size_t i = 0; count && i < *count; ++i) {
        const std::size_t record = 12 + 16 * i;
        const auto name = font.u32(record);
        const auto offset = font.u32(record + 8);
        const auto length = font.u32(record + 12);
        if (!name || !offset || !length)
            return std::nullopt;
        if (*name == wanted)
            return font.slice(*offset, *length);
    }
    return std::nullopt;
}

// A name record's text in ASCII; names outside ASCII are refused rather than spelled the way the
// engine would spell them.
std::optional<std::string> ascii_name(const Bytes& text, bool two_bytes) {
    std::string out;
    const std::size_t step = two_bytes ? 2 : 1;
    for (std::size_t at = 0; at + step <= text.data.size(); at += step) {
        const unsigned code = two_bytes ? *text.u16(at) : text.data[at];
        if (code < 32 || code > 127)
            return std::nullopt;
        out.push_back(static_cast<char>(code));
    }
    return out;
}

// The engine's choice among the records of one name: a Windows record (English if any), then an
// English Mac one, then a Mac Roman one, then a Unicode one.
std::optional<std::string> name_of(const Bytes& names, std::uint16_t name_id) {
    const auto count = names.u16(2);
    const auto strings_at = names.u16(4);
    if (!count || !strings_at)
        return std::nullopt;
    std::optional<std::size_t> windows, mac_english, mac_roman, unicode;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t at = 6 + 12 * i;
        const auto platform = names.u16(at);
        const auto encoding = names.u16(at + 2);
        const auto language = names.u16(at + 4);
        const auto id = names.u16(at + 6);
        const auto length = names.u16(at + 8);
        if (!platform || !encoding || !language || !id || !length)
            return std::nullopt;
        if (*id != name_id || *length == 0)
            continue;
        if (*platform == platform_unicode || *platform == platform_iso)
            unicode = at;
        else if (*platform == platform_mac && *language == 0)
            mac_english = at;
        else if (*platform == platform_mac && *encoding == 0)
            mac_roman = at;
        else if (*platform == platform_windows &&
                 (!windows || (*language & english_language_mask) == english_language))
            windows = at;
    }
    const std::optional<std::size_t> mac = mac_english ? mac_english : mac_roman;
    const std::optional<std::size_t> chosen = windows ? windows : mac ? mac : unicode;
    if (!chosen)
        return std::nullopt;
    const auto text =
        names.slice(std::size_t{*strings_at} + *names.u16(*chosen + 10), *names.u16(*chosen + 8));
    const bool two_bytes = chosen != mac;
    if (!text ||
        (chosen == windows && *names.u16(*chosen + 2) != windows_symbol &&
         *names.u16(*chosen + 2) != windows_bmp && *names.u16(*chosen + 2) != windows_full))
        return std::nullopt;
    return ascii_name(*text, two_bytes);
}

std::optional<std::string> family_of(const Bytes& font) {
    const auto names = find_table(font, tag("name"));
    if (!names)
        return std::nullopt;
    const auto os2 = find_table(font, tag("OS/2"));
    const auto selection = os2 ? os2->u16(os2_fs_selection_at) : std::nullopt;
    const bool wws = selection && (*selection & fs_selection_wws) != 0;
    for (std::uint16_t id : {name_wws_family, name_typographic_family, name_font_family}) {
        if (wws && id == name_wws_family)
            continue;
        if (auto name = name_of(*names, id))
            return name;
    }
    return std::nullopt;
}

// The last Unicode map in the list, as the engine selects it; a symbol map (which the engine
// consults for characters the Unicode map lacks) is refused.
std::optional<Bytes> unicode_map(const Bytes& cmap) {
    const auto count = cmap.u16(2);
    std::optional<Bytes> chosen;
    for (std::size_t i = 0; count && i < *count; ++i) {
        const auto platform = cmap.u16(4 + 8 * i);
        const auto encoding = cmap.u16(6 + 8 * i);
        const auto offset = cmap.u32(8 + 8 * i);
        if (!platform || !encoding || !offset || *offset >= cmap.data.size())
            return std::nullopt;
        if (*platform == platform_windows && *encoding == windows_symbol)
            return std::nullopt;
        const bool unicode =
            (*platform == platform_unicode && *encoding != unicode_variation_sequences) ||
            (*platform == platform_windows &&
             (*encoding == windows_bmp || *encoding == windows_full));
        if (unicode)
            chosen = cmap.slice(*offset, cmap.data.size() - *offset);
    }
    return chosen;
}

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

void add(Ranges& ranges, char32_t first, char32_t last) {
    if (!ranges.empty() && ranges.back().second + 1 == first)
        ranges.back().second = last;
    else
        ranges.emplace_back(first, last);
}

// Format 4: segments of the basic plane, each through a delta or a table of glyphs.
std::optional<Ranges> segment_map_ranges(const Bytes& map, std::uint32_t glyph_count) {
    const auto doubled_segments = map.u16(6);
    if (!doubled_segments)
        return std::nullopt;
    const std::size_t ends = 14;
    const std::size_t starts = ends + *doubled_segments + 2;
    const std::size_t deltas = starts + *doubled_segments;
    const std::size_t range_offsets = deltas + *doubled_segments;
    Ranges ranges;
    for (std::size_t at = 0; at < *doubled_segments; at += 2) {
        const auto end = map.u16(ends + at);
        const auto start = map.u16(starts + at);
        const auto delta = map.u16(deltas + at);
        const auto range_offset = map.u16(range_offsets + at);
        if (!end || !start || !delta || !range_offset)
            return std::nullopt;
        for (std::uint32_t c = *start; c <= *end; ++c) {
            std::uint32_t glyph = c;
            if (*range_offset != 0) {
                const auto entry = map.u16(range_offsets + at + *range_offset + 2 * (c - *start));
                if (!entry)
                    return std::nullopt;
                glyph = *entry;
            }
            if (glyph != 0 || *range_offset == 0)
                glyph = (glyph + *delta) & 0xFFFFU;
            if (glyph != 0 && glyph < glyph_count)
                add(ranges, c, c);
        }
    }
    return ranges;
}

// Format 12: groups of consecutive characters mapped to consecutive glyphs.
std::optional<Ranges> group_map_ranges(const Bytes& map, std::uint32_t glyph_count) {
    const auto groups = map.u32(12);
    if (!groups)
        return std::nullopt;
    Ranges ranges;
    for (std::size_t i = 0; i < *groups; ++i) {
        const auto first = map.u32(16 + 12 * i);
        const auto last = map.u32(20 + 12 * i);
        const auto first_glyph = map.u32(24 + 12 * i);
        if (!first || !last || !first_glyph)
            return std::nullopt;
        if (*first > *last || *first > last_code_point || *first_glyph >= glyph_count)
            continue;
        const std::uint32_t from = *first_glyph == 0 ? *first + 1 : *first;
        const std::uint32_t to = std::min<std::uint64_t>(
            {*last, last_code_point, std::uint64_t{*first} + (glyph_count - 1 - *first_glyph)});
        if (from <= to)
            add(ranges, from, to);
    }
    return ranges;
}

std::optional<Ranges> coverage_of(const Bytes& font) {
    const auto cmap = find_table(font, tag("cmap"));
    const auto maxp = find_table(font, tag("maxp"));
    if (!cmap || !maxp)
        return std::nullopt;
    const std::uint32_t glyph_count = maxp->u16(4).value_or(0);
    const auto map = unicode_map(*cmap);
    switch (map ? map->u16(0).value_or(0) : 0) {
        case 4:
            return segment_map_ranges(*map, glyph_count);
        case 12:
            return group_map_ranges(*map, glyph_count);
        default:
            return std::nullopt;
    }
}

// Sorted and apart, so that a character is found by one binary search.
Ranges merged(Ranges ranges) {
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    for (const auto& [first, last] : ranges) {
        if (!out.empty() && first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, last);
        else
            out.emplace_back(first, last);
    }
    return out;
}

}  // namespace

bool FaceCoverage::holds(char32_t ucs4) const {
    auto after = std::upper_bound(
        ranges.begin(), ranges.end(), ucs4,
        [](char32_t c, const std::pair<char32_t, char32_t>& range) { return c < range.first; });
    return after != ranges.begin() && ucs4 <= std::prev(after)->second;
}

std::optional<FaceCoverage> read_face_coverage(std::span<const unsigned char> bytes) {
    const Bytes font{bytes};
    const auto version = font.u32(0);
    if (!version || (*version != 0x00010000U && *version != tag("OTTO") && *version != tag("true")))
        return std::nullopt;
    auto family = family_of(font);
    auto ranges = coverage_of(font);
    if (!family || !ranges)
        return std::nullopt;
    // The engine draws a tab or a no-break space the face lacks with the face's space.
    if (FaceCoverage{.family = {}, .ranges = merged(*ranges)}.holds(U' '))
        for (char32_t drawn_as_space : {U'\t', U'\u00A0'})
            ranges->emplace_back(drawn_as_space, drawn_as_space);
    return FaceCoverage{.family = std::move(*family), .ranges = merged(std::move(*ranges))};
}

}  // namespace kui::detail
