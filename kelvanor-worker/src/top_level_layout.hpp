#pragma once

// Where the members of a JSON document's outer object or array lie in its
// text, so that a record reader can say at which line and column it refused
// a member the JSON reader had accepted.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kelvanor::worker {

struct TopLevelMember {
    std::size_t key_start = 0;    // an object member's opening key quote
    std::size_t key_end = 0;      // and its closing one
    std::size_t value_start = 0;  // the value's first byte
    std::size_t value_end = 0;    // and its last
    std::size_t after = 0;        // the `,` or closing bracket that follows the value
};

struct TopLevelLayout {
    std::vector<TopLevelMember> members;  // in text order
    std::size_t close = 0;                // the closing `}` or `]`
};

// The layout of a text that holds one well-formed JSON object or array (as
// the JSON reader has checked); byte offsets into the text.
TopLevelLayout top_level_layout(std::string_view text);

// " at line {} column {}" of a byte offset: 1-based, the column counted in
// bytes, as the JSON reader counts them.
std::string position_text(std::string_view text, std::size_t offset);

}  // namespace kelvanor::worker
