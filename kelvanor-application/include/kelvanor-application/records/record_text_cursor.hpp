#pragma once

// A position in the JSON text of a reply, from which a record is read member
// by member and a list element by element, each value parsed on its own and
// released as soon as it is read. It serves the fast road of reading a record
// from text (record_declaration.hpp): a fault there is answered by reading the
// whole text again as one parsed value, whose reader gives the message, except
// for the faults that only text has (elements left after a record's last key,
// an enum in neither of its two shapes), which the cursor keeps in the JSON
// facility's words.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

class TextCursor {
  public:
    explicit TextCursor(std::string_view text) : text_(text) {}

    // The next byte after white space, '\0' at the end of the text.
    char peek();
    // Steps over the byte that `peek` gave.
    void advance() { ++position_; }
    // Steps over `c` when it comes next.
    bool consume(char c);
    // The value that starts here, parsed whole as a parsed value would hold it
    // (repeated keys kept for the record reader to report). `level` is the
    // nesting an array or object here would have in the whole text, the
    // outermost value being 1, so that the depth limit of the whole holds.
    std::optional<Json> value(std::size_t level);
    // Steps over the value that starts here, checking it as the JSON reader
    // would, however deep it nests: a value skipped under a key the record
    // does not declare is never held, so the depth limit is not its to meet.
    // Gives how deep its arrays and objects nest (0 for a plain value).
    std::optional<std::size_t> skip_value();
    // Keeps the span of a skipped value from `from` to here, for a reader
    // that has to leave it out of the text (record_codec.hpp).
    void keep_skipped(std::size_t from) { skipped_.emplace_back(from, position_); }
    const std::vector<std::pair<std::size_t, std::size_t>>& skipped() const { return skipped_; }
    // A member's key, valid until the next key is read.
    std::optional<std::string_view> key();
    // Only white space is left.
    bool at_end();
    // How far into the text the reading has come, in bytes.
    std::size_t position() const { return position_; }

    // A fault that only reading from text reports, at `at` bytes into the
    // text; the first one kept is the one reported. Always false, so that a
    // reader can end with it.
    bool fail(std::string_view message, std::size_t at);
    struct Fault {
        std::string_view message;
        std::size_t at = 0;
    };
    const std::optional<Fault>& fault() const { return fault_; }

    // A string without escapes, control characters or UTF-8, as it stands in
    // the text; nothing (and the cursor left where it was) for anything else.
    std::optional<std::string_view> plain_string();

  private:
    // A plain string, a number the JSON reader holds exactly so, or a literal.
    std::optional<Json> plain_scalar();
    // A key and its colon, for skip_value.
    bool skip_key();

    std::string_view text_;
    std::size_t position_ = 0;
    std::string key_;  // the last key, when it had to be unescaped
    std::optional<Fault> fault_;
    std::vector<std::pair<std::size_t, std::size_t>> skipped_;
};

}  // namespace kelvanor::application
