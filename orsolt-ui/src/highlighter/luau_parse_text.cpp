#include "highlighter/luau_parse_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace orsolt::ui {

namespace {

constexpr std::size_t no_offset = std::string_view::npos;

// Reads a rope byte by byte, keeping the chunk last read: the scan moves mostly forwards.
class RopeText {
  public:
    explicit RopeText(const Rope& rope) : rope_(rope), size_(rope.len()) {}

    std::size_t size() const { return size_; }

    char operator[](std::size_t at) {
        load(at);
        return chunk_.text[at - chunk_.start];
    }

    // The bytes from `at` to the end of the chunk holding it.
    std::string_view piece(std::size_t at) {
        load(at);
        return chunk_.text.substr(at - chunk_.start);
    }

    // The first `c` in [from, end), or npos.
    std::size_t find(char c, std::size_t from, std::size_t end) {
        end = std::min(end, size_);
        while (from < end) {
            const std::string_view bytes = piece(from).substr(0, end - from);
            if (const void* found = std::memchr(bytes.data(), c, bytes.size()))
                return from +
                       static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
            from += bytes.size();
        }
        return no_offset;
    }

    // The first `s` at or after `from`, or npos.
    std::size_t find(std::string_view s, std::size_t from) {
        for (std::size_t at = find(s.front(), from, size_); at != no_offset;
             at = find(s.front(), at + 1, size_)) {
            if (at + s.size() > size_)
                return no_offset;
            std::size_t i = 1;
            while (i < s.size() && (*this)[at + i] == s[i])
                ++i;
            if (i == s.size())
                return at;
        }
        return no_offset;
    }

  private:
    void load(std::size_t at) {
        if (at - chunk_.start >= chunk_.text.size())
            chunk_ = rope_.chunk_at(at);
    }

    const Rope& rope_;
    std::size_t size_ = 0;
    Rope::ChunkView chunk_{};
};

// The level of a long bracket opening at `at` ("[[" is 0, "[==[" is 2), or -1.
int long_bracket_level(RopeText& text, std::size_t at) {
    if (at >= text.size() || text[at] != '[')
        return -1;
    std::size_t i = at + 1;
    while (i < text.size() && text[i] == '=')
        ++i;
    if (i < text.size() && text[i] == '[')
        return static_cast<int>(i - at - 1);
    return -1;
}

// The length of a compound assignment operator at `at` ("+=", "//=", "..=", ...), or 0.
std::size_t compound_operator_length(RopeText& text, std::size_t at) {
    const auto char_at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const char c = text[at];
    const char next = char_at(at + 1);
    if ((c == '/' || c == '.') && next == c && char_at(at + 2) == '=')
        return 3;
    if (next != '=')
        return 0;
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
            return 2;
        default:
            return 0;
    }
}

// One pass of the respelling over the text from a line start in a known state. It notes the
// state at every line start it passes and stops at the first line after `stop_line` whose
// state is what it was before: from there on the respelling cannot differ.
class Scan {
  public:
    Scan(RopeText& text, std::vector<LuauLineState>& states, std::size_t line,
         std::size_t stop_line)
        : text_(text), states_(states), line_(line), stop_line_(stop_line) {}

    // Runs from `pos`, which starts line `line` in `state`; returns where the pass ended.
    std::size_t run(std::size_t pos, LuauLineState state) {
        if (state.kind == LuauLineState::Kind::long_bracket)
            pos = finish_long_bracket(pos, state.level);
        while (pos < text_.size() && !stopped_) {
            pos = skip_plain(pos);
            if (pos < text_.size())
                pos = step(pos);
        }
        // A pass that reached the end knows how many lines the text has.
        if (!stopped_)
            states_.resize(line_ + 1);
        return std::min(pos, text_.size());
    }

    // The bytes respelled, in increasing order.
    std::vector<RespelledByte>& spellings() { return spellings_; }

  private:
    // Bytes that can start something respelling looks at: line ends, comments, strings, long
    // brackets and compound assignment operators.
    static constexpr std::array<bool, 256> notable = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string_view("\n-\"'`[+*/%^."))
            table[c] = true;
        return table;
    }();

    std::size_t skip_plain(std::size_t pos) {
        while (pos < text_.size()) {
            const std::string_view bytes = text_.piece(pos);
            std::size_t i = 0;
            while (i < bytes.size() && !notable[static_cast<unsigned char>(bytes[i])])
                ++i;
            pos += i;
            if (i < bytes.size())
                break;
        }
        return pos;
    }

    void respell(std::size_t at, char byte) {
        spellings_.push_back({static_cast<std::uint32_t>(at), byte});
    }

    std::size_t step(std::size_t pos) {
        const char c = text_[pos];
        if (c == '\n') {
            enter_next_line({});
            return pos + 1;
        }
        if (c == '-' && pos + 1 < text_.size() && text_[pos + 1] == '-') {
            if (const int level = long_bracket_level(text_, pos + 2); level >= 0)
                return finish_long_bracket(pos + 2 + static_cast<std::size_t>(level) + 2,
                                           static_cast<std::uint32_t>(level));
            const auto end = text_.find('\n', pos, text_.size());
            return end == no_offset ? text_.size() : end;
        }
        if (c == '"' || c == '\'')
            return finish_quoted(pos);
        if (c == '`')
            return respell_interpolated(pos);
        if (const int level = long_bracket_level(text_, pos); level >= 0)
            return finish_long_bracket(pos + static_cast<std::size_t>(level) + 2,
                                       static_cast<std::uint32_t>(level));
        if (const std::size_t length = compound_operator_length(text_, pos); length > 0) {
            for (std::size_t k = 0; k + 1 < length; ++k)
                respell(pos + k, ' ');
            return pos + length;
        }
        return pos + 1;
    }

    // Spelled as a plain string when it holds nothing a plain string would end at.
    std::size_t respell_interpolated(std::size_t pos) {
        const std::size_t end = finish_quoted(pos);
        if (end - pos >= 2 && text_[end - 1] == '`' && text_.find('"', pos, end) == no_offset) {
            respell(pos, '"');
            respell(end - 1, '"');
        }
        return end;
    }

    // From the byte after the opening quote at `at` to the byte after the string.
    std::size_t finish_quoted(std::size_t at) {
        const char quote = text_[at];
        for (std::size_t i = at + 1; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '\\') {
                ++i;
                if (i < text_.size() && text_[i] == '\n')
                    enter_next_line({LuauLineState::Kind::quoted, 0});
            } else if (c == quote) {
                return i + 1;
            } else if (c == '\n') {
                // An unclosed string ends with its line, the line end taken with it.
                enter_next_line({});
                return i + 1;
            }
        }
        return text_.size();
    }

    // From `from`, inside a long bracket of `level`, to the byte after its close.
    std::size_t finish_long_bracket(std::size_t from, std::uint32_t level) {
        const std::string close = "]" + std::string(level, '=') + "]";
        const auto found = from <= text_.size() ? text_.find(close, from) : no_offset;
        const std::size_t end = found == no_offset ? text_.size() : found + close.size();
        const LuauLineState inside{LuauLineState::Kind::long_bracket, level};
        for (std::size_t i = std::min(from, end); i < end && !stopped_; ++i) {
            i = text_.find('\n', i, end);
            if (i == no_offset)
                break;
            enter_next_line(inside);
            if (stopped_)
                return i + 1;
        }
        return end;
    }

    void enter_next_line(LuauLineState state) {
        ++line_;
        if (line_ >= states_.size()) {
            states_.push_back(state);
            return;
        }
        if (line_ > stop_line_ && state.kind != LuauLineState::Kind::quoted &&
            states_[line_] == state) {
            stopped_ = true;
            return;
        }
        states_[line_] = state;
    }

    RopeText& text_;
    std::vector<LuauLineState>& states_;
    std::size_t line_ = 0;
    std::size_t stop_line_ = 0;
    bool stopped_ = false;
    std::vector<RespelledByte> spellings_;
};

using RespelledBytes = std::vector<RespelledByte>;

RespelledBytes::iterator first_at_or_after(RespelledBytes& bytes, std::size_t offset) {
    return std::ranges::lower_bound(bytes, offset, {}, &RespelledByte::offset);
}

// Drops the respelled bytes the edit replaced and moves those after it by the edit's growth.
void shift_for_edit(RespelledBytes& bytes, const SyntaxEdit& edit) {
    const auto first = first_at_or_after(bytes, edit.start_byte);
    const auto last = first_at_or_after(bytes, edit.old_end_byte);
    const auto after = bytes.erase(first, last);
    for (auto it = after; it != bytes.end(); ++it)
        it->offset = it->offset - edit.old_end_byte + edit.new_end_byte;
}

// Puts `fresh`, the respelling of [from, to), in place of what `bytes` held there; returns the
// range of offsets whose byte the parser reads changed (low is npos when none did).
std::pair<std::size_t, std::size_t> commit(RespelledBytes& bytes, std::size_t from, std::size_t to,
                                           const RespelledBytes& fresh) {
    std::size_t low = no_offset;
    std::size_t high = 0;
    const auto changed = [&](std::size_t at) {
        low = std::min(low, at);
        high = std::max(high, at + 1);
    };
    const auto first = first_at_or_after(bytes, from);
    const auto last = first_at_or_after(bytes, to);
    auto old = first;
    auto now = fresh.begin();
    while (old != last || now != fresh.end()) {
        if (now == fresh.end() || (old != last && old->offset < now->offset)) {
            changed((old++)->offset);
        } else if (old == last || now->offset < old->offset) {
            changed((now++)->offset);
        } else {
            if (old->byte != now->byte)
                changed(old->offset);
            ++old;
            ++now;
        }
    }
    const auto at = bytes.erase(first, last);
    bytes.insert(at, fresh.begin(), fresh.end());
    return {low, high};
}

bool edit_fits(const SyntaxEdit& edit, const Rope& text, std::size_t old_length,
               std::size_t line_count) {
    if (edit.start_byte > edit.old_end_byte || edit.start_byte > edit.new_end_byte ||
        edit.old_end_byte > old_length || edit.new_end_byte > text.len() ||
        edit.old_end_point.row >= line_count || edit.start_point.row > edit.old_end_point.row ||
        edit.start_point.row > edit.new_end_point.row ||
        edit.start_point.column > edit.start_byte ||
        old_length - (edit.old_end_byte - edit.start_byte) + edit.new_end_byte - edit.start_byte !=
            text.len()) {
        return false;
    }
    // The rows the edit names must be those of the text, or the line states lose their lines.
    return point_of(text, edit.start_byte) == edit.start_point &&
           point_of(text, edit.new_end_byte) == edit.new_end_point &&
           line_count - (edit.old_end_point.row - edit.start_point.row) +
                   (edit.new_end_point.row - edit.start_point.row) ==
               text.line_feeds() + 1;
}

}  // namespace

void LuauRespelling::reset(const Rope& text) {
    line_states_.assign(1, LuauLineState{});
    length_ = text.len();
    RopeText bytes(text);
    Scan scan(bytes, line_states_, 0, no_offset);
    scan.run(0, {});
    respelled_ = std::move(scan.spellings());
}

std::optional<SyntaxEdit> LuauRespelling::apply(const SyntaxEdit& edit, const Rope& text) {
    if (!edit_fits(edit, text, length_, line_states_.size())) {
        reset(text);
        return std::nullopt;
    }
    shift_for_edit(respelled_, edit);
    length_ = text.len();
    const std::size_t first_line = edit.start_point.row;
    const auto first = line_states_.begin() + static_cast<std::ptrdiff_t>(first_line) + 1;
    line_states_.erase(first, first + (edit.old_end_point.row - first_line));
    line_states_.insert(line_states_.begin() + static_cast<std::ptrdiff_t>(first_line) + 1,
                        edit.new_end_point.row - first_line,
                        LuauLineState{LuauLineState::Kind::unknown, 0});

    // A line inside a quoted string is respelled from the line the string starts on.
    std::size_t line = first_line;
    while (line > 0 && line_states_[line].kind == LuauLineState::Kind::quoted)
        --line;
    const std::size_t line_start = text.offset_of_row(line);
    RopeText bytes(text);
    Scan scan(bytes, line_states_, line, edit.new_end_point.row);
    const std::size_t end = scan.run(line_start, line_states_[line]);
    const auto [low, high] = commit(respelled_, line_start, end, scan.spellings());
    if (low == no_offset)
        return edit;

    SyntaxEdit widened = edit;
    if (low < edit.start_byte) {
        widened.start_byte = static_cast<std::uint32_t>(low);
        widened.start_point = point_of(text, low);
    }
    if (high > edit.new_end_byte) {
        // The bytes after the edit are the same in the old text, from its old end.
        const SyntaxPoint new_end = point_of(text, high);
        const std::uint32_t rows = new_end.row - edit.new_end_point.row;
        widened.new_end_byte = static_cast<std::uint32_t>(high);
        widened.old_end_byte = edit.old_end_byte + (widened.new_end_byte - edit.new_end_byte);
        widened.new_end_point = new_end;
        widened.old_end_point = rows == 0
                                    ? SyntaxPoint{edit.old_end_point.row,
                                                  edit.old_end_point.column +
                                                      (widened.new_end_byte - edit.new_end_byte)}
                                    : SyntaxPoint{edit.old_end_point.row + rows, new_end.column};
    }
    return widened;
}

std::string LuauRespelling::spelled(const Rope& text) const {
    std::string out = text.to_string();
    for (const auto& [offset, byte] : respelled_) {
        if (offset < out.size())
            out[offset] = byte;
    }
    return out;
}

namespace {

// The point of `offset` in a contiguous text.
SyntaxPoint point_in(std::string_view text, std::size_t offset) {
    const auto head = text.substr(0, offset);
    const auto last = head.rfind('\n');
    if (last == std::string_view::npos)
        return {0, static_cast<std::uint32_t>(head.size())};
    return {static_cast<std::uint32_t>(std::ranges::count(head, '\n')),
            static_cast<std::uint32_t>(head.size() - last - 1)};
}

}  // namespace

SyntaxEdit edit_between(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto old_end = before.size() - suffix;
    const auto new_end = after.size() - suffix;
    return SyntaxEdit{static_cast<std::uint32_t>(prefix),  static_cast<std::uint32_t>(old_end),
                      static_cast<std::uint32_t>(new_end), point_in(before, prefix),
                      point_in(before, old_end),           point_in(after, new_end)};
}

}  // namespace orsolt::ui
