/*
 * Parses JSON text into a Json value by recursive descent. read_json wants one value with nothing
 * but white space around it, while read_json_prefix also tells where the value ended. Both drive a
 * Reader, whose functions share one position: each construct is read from its first byte, and
 * success leaves the position just past it. A failure stores its error and returns false, which
 * the callers pass straight up, so reading stops at the first error.
 */
#include "telemetry-lib/util/json_reader.hpp"

#include <charconv>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::json {
namespace {

// Objects with more members than this find duplicates through a hash map
// instead of comparing with every earlier key.
constexpr std::size_t linear_key_search_limit = 16;

// Serves for one text and one value. It holds the text as a view and the options by reference, so
// both must outlive it; the Json it returns has its own copies of the strings.
class Reader {
  public:
    Reader(std::string_view text, const ReadOptions& options) : text_(text), options_(options) {}

    // Dereferencing error_ relies on a rule: read_value returns false only after fail or fail_at
    // has filled it. A new failing path must do the same.
    std::expected<Json, JsonError> value_at_start() {
        skip_white_space();
        Json value;
        if (!read_value(value, 0))
            return std::unexpected(*error_);
        return value;
    }

    std::size_t position() const { return pos_; }

    void skip_white_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++pos_;
        }
    }

    JsonError error_here(std::string message) const { return error_at(pos_, std::move(message)); }

  private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    JsonError error_at(std::size_t offset, std::string message) const {
        JsonError error{std::move(message), 1, 1};
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++error.line;
                error.column = 1;
            } else {
                ++error.column;
            }
        }
        return error;
    }

    // Returns false so that a caller can store the error and leave in one statement.
    bool fail(std::string message) { return fail_at(pos_, std::move(message)); }
    bool fail_at(std::size_t offset, std::string message) {
        error_ = error_at(offset, std::move(message));
        return false;
    }

    // Expects white space to be skipped already. `depth` is the number of containers around the
    // value: 0 for the outermost value, and one more for each array or object entered.
    bool read_value(Json& out, std::size_t depth) {
        if (at_end())
            return fail("EOF while parsing a value");
        switch (peek()) {
            case '{':
                return read_object(out, depth + 1);
            case '[':
                return read_array(out, depth + 1);
            case '"': {
                std::string text;
                if (!read_string(text))
                    return false;
                out = std::move(text);
                return true;
            }
            case 't':
                return read_literal("true", out, Json(true));
            case 'f':
                return read_literal("false", out, Json(false));
            case 'n':
                return read_literal("null", out, Json(nullptr));
            // Every other byte goes to read_number, which refuses a stray `x` with "invalid
            // value".
            default:
                return read_number(out);
        }
    }

    // Looks no further than the word itself: in `truex` it takes `true`, and whoever reads on
    // meets the `x`, in an array with "expected `,` or `]`".
    bool read_literal(std::string_view word, Json& out, Json value) {
        if (text_.substr(pos_, word.size()) != word)
            return fail("invalid literal");
        pos_ += word.size();
        out = std::move(value);
        return true;
    }

    // Bounds the recursion, and with it the stack. With max_depth 1, `[1]` passes and `[[1]]`
    // fails at depth 2. It runs before the bracket is consumed, so the error points at that
    // bracket.
    bool check_depth(std::size_t depth) {
        if (depth > options_.max_depth)
            return fail("nesting deeper than the limit");
        return true;
    }

    bool read_array(Json& out, std::size_t depth) {
        if (!check_depth(depth))
            return false;
        ++pos_;  // '['
        out = Json::array();
        // Stays valid through the loop because `out` is not assigned again; an element is read
        // into its own Json and moved in once complete.
        auto& elements = out.get_ref<Json::array_t&>();
        skip_white_space();
        if (at_end())
            return fail("EOF while parsing a list");
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            Json element;
            if (!read_value(element, depth))
                return false;
            elements.push_back(std::move(element));
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing a list");
            const char c = peek();
            // Consumed before it is judged, hence the `pos_ - 1` in the error below.
            ++pos_;
            if (c == ']')
                return true;
            if (c != ',')
                return fail_at(pos_ - 1, "expected `,` or `]`");
            skip_white_space();
            // Without this test `[1,]` would still fail, but as an "invalid value" from
            // read_number. Text that ends after the comma is left to the next round, which reports
            // the EOF.
            if (!at_end() && peek() == ']')
                return fail("trailing comma");
        }
    }

    bool read_object(Json& out, std::size_t depth) {
        if (!check_depth(depth))
            return false;
        ++pos_;  // '{'
        // The members are gathered apart and moved into the object at its exact size: the
        // object's own vector holds pairs with a const key, which it copies, values and all,
        // each time it grows.
        Members& members = members_at(depth);
        // A nested object gathers in the list of its own, greater depth, so reading a member's
        // value leaves this list alone. Objects at the same depth are read one after another and
        // can share it.
        members.clear();
        KeyIndex index;
        skip_white_space();
        if (!at_end() && peek() == '}') {
            ++pos_;
            out = Json::object();
            return true;
        }
        while (true) {
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object");
            if (peek() != '"')
                return fail("key must be a string");
            // Kept for the duplicate error, which points at the repeated key although its value
            // has been read by then.
            const std::size_t key_start = pos_;
            std::string key;
            if (!read_string(key))
                return false;
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object");
            if (peek() != ':')
                return fail("expected `:`");
            ++pos_;
            skip_white_space();
            Json value;
            if (!read_value(value, depth))
                return false;
            // The value comes before this lookup, so `{"a":1,"a":x}` fails on the invalid value,
            // not on the duplicate.
            const auto existing = find_key(members, index, key);
            if (existing && options_.refuse_duplicate_keys) {
                return fail_at(key_start, "duplicate key \"" + key + "\"");
            }
            // A duplicate that is not kept replaces the earlier value in its place:
            // `{"a":1,"b":2,"a":3}` becomes a = 3, b = 2. Duplicates stay as separate members only
            // down to keep_duplicate_keys_depth; with 1 that means an outermost object but none
            // nested in it. Refusal, tested above, goes before keeping.
            if (existing &&
                !(options_.keep_duplicate_keys && depth <= options_.keep_duplicate_keys_depth)) {
                members[*existing].second = std::move(value);
            } else {
                members.emplace_back(std::move(key), std::move(value));
                remember_key(members, index);
            }
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object");
            const char c = peek();
            ++pos_;
            if (c == '}') {
                move_members_into(members, out);
                return true;
            }
            if (c != ',')
                return fail_at(pos_ - 1, "expected `,` or `}`");
            skip_white_space();
            if (!at_end() && peek() == '}')
                return fail("trailing comma");
        }
    }

    using Members = std::vector<std::pair<std::string, Json>>;
    using KeyIndex = std::unordered_map<std::string, std::size_t>;

    // One gathering list per nesting depth, reused by every object read at that depth.
    Members& members_at(std::size_t depth) {
        // The depth is the index, and arrays count towards it: in `[{}]` the object is at depth 2
        // and needs three lists.
        if (member_lists_.size() <= depth)
            member_lists_.resize(depth + 1);
        return member_lists_[depth];
    }

    // ordered_map is a vector of pairs: filled directly, so that n members are not n lookups.
    static void move_members_into(Members& members, Json& out) {
        out = Json::object();
        // Filling the base vector also preserves duplicates that were kept on purpose:
        // ordered_map's own emplace adds nothing for a key it already has.
        auto& object = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            out.get_ref<Json::object_t&>());
        object.reserve(members.size());
        for (auto& [key, value] : members)
            object.emplace_back(std::move(key), std::move(value));
        // Drops the moved-from pairs but keeps the capacity for the next object at this depth.
        members.clear();
    }

    static std::optional<std::size_t> find_key(const Members& members, const KeyIndex& index,
                                               const std::string& key) {
        // Either way gives the first place of the key. The size test must agree with the one in
        // remember_key: up to 16 members there is no index, from 17 on it knows every key.
        if (members.size() <= linear_key_search_limit) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key)
                    return i;
            }
            return std::nullopt;
        }
        const auto found = index.find(key);
        if (found == index.end())
            return std::nullopt;
        return found->second;
    }

    // Keeps a hash index of the keys once an object outgrows linear search.
    static void remember_key(const Members& members, KeyIndex& index) {
        if (members.size() <= linear_key_search_limit)
            return;
        // Runs after the new member was added. The 17th finds the index empty and enters all 17
        // keys; later ones enter only their own. emplace leaves an existing entry alone, so a kept
        // duplicate does not displace the first place. Places are stored rather than pointers
        // because the list moves its pairs as it grows.
        if (index.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i)
                index.emplace(members[i].first, i);
            return;
        }
        index.emplace(members.back().first, members.size() - 1);
    }

    // Shifts in four bits per digit, so `00e9` gives 0xE9. A wrong digit is reported at its own
    // offset.
    bool read_hex4(std::uint32_t& out) {
        if (pos_ + 4 > text_.size())
            return fail("truncated \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail_at(pos_ - 1, "invalid \\u escape");
            }
        }
        return true;
    }

    bool read_unicode_escape(std::string& out) {
        const std::size_t start = pos_ - 2;  // at the backslash
        std::uint32_t unit = 0;
        if (!read_hex4(unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail_at(start, "unpaired surrogate escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u")
                return fail_at(start, "unpaired surrogate escape");
            pos_ += 2;
            if (!read_hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail_at(start, "unpaired surrogate escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append_code_point(out, unit);
        return true;
    }

    // Appends to `out`, which the callers pass empty. Plain bytes are not copied singly: `run`
    // marks where the uncopied stretch begins, and an escape or the closing quote has it appended
    // whole.
    bool read_string(std::string& out) {
        const std::size_t start = pos_;
        ++pos_;  // opening quote
        std::size_t run = pos_;
        // Text all in ASCII is valid UTF-8: only a string with other bytes is checked as such.
        bool ascii = true;
        while (true) {
            if (at_end())
                return fail_at(start, "unterminated string");
            const char c = peek();
            if (c == '"')
                break;
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20) {
                return fail("control character in string");
            }
            if (c != '\\') {
                ascii = ascii && byte < 0x80;
                ++pos_;
                continue;
            }
            out.append(text_.substr(run, pos_ - run));
            // Steps over the backslash and the byte after it. If the backslash ended the text, the
            // position is now past the end, which must be noticed before text_[pos_ - 1] is read.
            pos_ += 2;
            if (pos_ > text_.size())
                return fail_at(start, "unterminated string");
            switch (text_[pos_ - 1]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!read_unicode_escape(out))
                        return false;
                    break;
                default:
                    return fail_at(pos_ - 2, "invalid escape");
            }
            // The decoded character is already in `out`; the next stretch starts behind its
            // escape.
            run = pos_;
        }
        const std::string_view tail = text_.substr(run, pos_ - run);
        out.append(tail);
        ++pos_;  // closing quote
        // Checks the source between the quotes, not `out`: escapes are ASCII there and yield only
        // whole code points, since unpaired surrogates were refused. For a two-byte character in
        // quotes, start 0 and position 4 give the 2 bytes from offset 1.
        if (!ascii && !utf8::is_valid(text_.substr(start + 1, pos_ - start - 2))) {
            return fail_at(start, "string is not valid UTF-8");
        }
        return true;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // False means that no digit was there. No error is stored, as the wording is the caller's.
    bool read_digits() {
        const std::size_t start = pos_;
        while (!at_end() && is_digit(peek()))
            ++pos_;
        return pos_ > start;
    }

    // Walks the JSON grammar itself, because from_chars is more lenient and would accept `01` or
    // `1.` as a double.
    bool read_number(Json& out) {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        if (negative)
            ++pos_;
        if (at_end() || !is_digit(peek()))
            return fail_at(start, "invalid value");
        // A zero may be followed by a point or an exponent but not by a digit: `0.5` and `-0`
        // pass, `01` fails.
        if (peek() == '0') {
            ++pos_;
            if (!at_end() && is_digit(peek()))
                return fail_at(start, "leading zero in number");
        } else {
            read_digits();
        }
        bool is_integer = true;
        if (!at_end() && peek() == '.') {
            ++pos_;
            is_integer = false;
            if (!read_digits())
                return fail("expected a digit after '.'");
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            is_integer = false;
            if (!at_end() && (peek() == '+' || peek() == '-'))
                ++pos_;
            if (!read_digits())
                return fail("expected a digit in the exponent");
        }
        const std::string_view digits = text_.substr(start, pos_ - start);
        // False from read_integer is no error but sends the number on to read_floating:
        // 18446744073709551616, one past the unsigned range, becomes a double.
        if (is_integer && read_integer(digits, negative, out))
            return true;
        return read_floating(digits, start, out);
    }

    // Integers keep their kind: unsigned when not negative, signed when negative.
    // Integers beyond 64 bits become floating numbers.
    bool read_integer(std::string_view digits, bool negative, Json& out) const {
        const char* first = digits.data();
        const char* last = first + digits.size();
        if (negative) {
            std::int64_t value = 0;
            const auto result = std::from_chars(first, last, value);
            if (result.ec != std::errc() || result.ptr != last)
                return false;
            // Integers have no negative zero, so the sign of `-0` survives only as a double.
            if (value == 0 && options_.negative_zero_is_floating)
                return false;
            out = value;
        } else {
            std::uint64_t value = 0;
            const auto result = std::from_chars(first, last, value);
            if (result.ec != std::errc() || result.ptr != last)
                return false;
            out = value;
        }
        return true;
    }

    bool read_floating(std::string_view digits, std::size_t start, Json& out) {
        double value = 0;
        const char* first = digits.data();
        const char* last = first + digits.size();
        const auto result = std::from_chars(first, last, value);
        // from_chars reports too large and too small alike and leaves `value` unchanged, so
        // underflows has to tell them apart: `1e400` is refused, `1e-400` becomes 0.0 and
        // `-1e-400` becomes -0.0.
        if (result.ec == std::errc::result_out_of_range) {
            if (!underflows(digits))
                return fail_at(start, "number out of range");
            value = digits.front() == '-' ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != last) {
            return fail_at(start, "invalid number");
        }
        out = value;
        return true;
    }

    // True when an out-of-range number is too small rather than too large: its
    // first significant digit sits below the decimal point once the exponent is
    // applied.
    static bool underflows(std::string_view digits) {
        // A rough estimate is enough, since only numbers outside the range of double get here.
        // `1e-400` has one digit before the point, and 1 - 400 = -399 means too small; `1e400`
        // gives 401, too large.
        std::int64_t exponent = 0;
        const auto e = digits.find_first_of("eE");
        std::string_view mantissa = digits.substr(0, e);
        if (e != std::string_view::npos) {
            std::string_view text = digits.substr(e + 1);
            // For integers from_chars accepts a minus sign but no plus.
            if (!text.empty() && text.front() == '+')
                text.remove_prefix(1);
            const auto result = std::from_chars(text.data(), text.data() + text.size(), exponent);
            // An exponent beyond 64 bits outweighs the mantissa, so its sign alone decides.
            if (result.ec == std::errc::result_out_of_range)
                return text.front() == '-';
        }
        if (!mantissa.empty() && mantissa.front() == '-')
            mantissa.remove_prefix(1);
        const auto point = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, point);
        std::int64_t magnitude = 0;
        // read_number has refused leading zeros, so the length of the whole part is the place of
        // the first significant digit. Below one, the zeros after the point count against it:
        // `0.001` has two and gives -2.
        if (whole != "0") {
            magnitude = static_cast<std::int64_t>(whole.size());
        } else if (point != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(point + 1);
            const auto significant = fraction.find_first_not_of('0');
            if (significant == std::string_view::npos)
                return true;  // zero
            magnitude = -static_cast<std::int64_t>(significant);
        }
        return magnitude + exponent < 0;
    }

    std::string_view text_;
    const ReadOptions& options_;
    // Offset of the next unread byte; it never moves back.
    std::size_t pos_ = 0;
    std::optional<JsonError> error_;
    // A deque, so that a deeper list added while an outer object is read leaves it in place.
    std::deque<Members> member_lists_;
};

}  // namespace

std::string JsonError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<Json, JsonError> read_json(std::string_view text, const ReadOptions& options) {
    Reader reader(text, options);
    auto value = reader.value_at_start();
    if (!value)
        return value;
    reader.skip_white_space();
    // White space is skipped first, so `1 ` passes while `1 2` fails at offset 2.
    if (reader.position() != text.size()) {
        return std::unexpected(reader.error_here("trailing characters"));
    }
    return value;
}

std::expected<PrefixRead, JsonError> read_json_prefix(std::string_view text,
                                                      const ReadOptions& options) {
    Reader reader(text, options);
    auto value = reader.value_at_start();
    if (!value)
        return std::unexpected(value.error());
    // The position includes white space before the value but none after it: ` [1] [2]` gives 4,
    // from where a caller can go on.
    return PrefixRead{std::move(*value), reader.position()};
}

}  // namespace kelvanor::telemetry::json
