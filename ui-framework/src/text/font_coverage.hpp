#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kui::detail {

// The characters a TrueType or OpenType face draws with a glyph of its own, read from its
// character map and glyph count the way the font engine reads them, and the family name the face
// gives itself. Reading the tables takes microseconds where loading the face into the font engine
// takes a font-configuration lookup.
struct FaceCoverage {
    std::string family;  // UTF-8
    // Sorted, disjoint, inclusive ranges of code points.
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool holds(char32_t ucs4) const;
};

// Empty when the bytes are not a face whose tables this reader follows exactly: a collection, a
// symbol character map, a map format other than 4 and 12, or a table outside the bytes. The
// caller then asks the font engine.
std::optional<FaceCoverage> read_face_coverage(std::span<const unsigned char> font);

}  // namespace kui::detail
