#include "highlighter/luau_parse_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace orsolt::ui {

namespace {

constexpr std::size_t no_offset = std::string_view::npos;

// The level of a long bracket opening at `at` ("[[" is 0, "[==[" is 2), or -1.
int long_bracket_level(std::string_view text, std::size_t at) {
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
std::size_t compound_operator_length(std::string_view text, std::size_t at) {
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

std::size_t newlines_in(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// The point reached from `from` by the bytes `span`.
SyntaxPoint advance(SyntaxPoint from, std::string_view span) {
    const auto last = span.rfind('\n');
    if (last == std::string_view::npos)
        return {from.row, from.column + static_cast<std::uint32_t>(span.size())};
    return {from.row + static_cast<std::uint32_t>(newlines_in(span)),
            static_cast<std::uint32_t>(span.size() - last - 1)};
}

SyntaxPoint point_of(std::string_view text, std::size_t offset) {
    return advance({0, 0}, text.substr(0, offset));
}

// The point of `offset`, which lies before `to` whose point is `at`.
SyntaxPoint retreat(std::string_view text, std::size_t offset, std::size_t to, SyntaxPoint at) {
    const auto span = text.substr(offset, to - offset);
    if (span.find('\n') == std::string_view::npos)
        return {at.row, at.column - static_cast<std::uint32_t>(span.size())};
    const auto newline = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    return {at.row - static_cast<std::uint32_t>(newlines_in(span)),
            static_cast<std::uint32_t>(offset - line_start)};
}

std::size_t start_of_line_before(std::string_view text, std::size_t line_start) {
    if (line_start < 2)
        return 0;
    const auto newline = text.rfind('\n', line_start - 2);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

// One pass of the respelling over the text from a line start in a known state. It notes the
// state at every line start it passes and stops at the first line after `stop_line` whose
// state is what it was before: from there on the respelling cannot differ.
class Scan {
  public:
    Scan(std::string_view text, std::vector<LuauLineState>& states, std::size_t line,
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
    const std::vector<std::pair<std::size_t, char>>& spellings() const { return spellings_; }

  private:
    // Bytes that can start something respelling looks at: line ends, comments, strings, long
    // brackets and compound assignment operators.
    static constexpr std::array<bool, 256> notable = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string_view("\n-\"'`[+*/%^."))
            table[c] = true;
        return table;
    }();

    std::size_t skip_plain(std::size_t pos) const {
        while (pos < text_.size() && !notable[static_cast<unsigned char>(text_[pos])])
            ++pos;
        return pos;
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
            const auto end = text_.find('\n', pos);
            return end == std::string_view::npos ? text_.size() : end;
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
                spellings_.emplace_back(pos + k, ' ');
            return pos + length;
        }
        return pos + 1;
    }

    // Spelled as a plain string when it holds nothing a plain string would end at.
    std::size_t respell_interpolated(std::size_t pos) {
        const std::size_t end = finish_quoted(pos);
        const auto body = text_.substr(pos, end - pos);
        if (body.size() >= 2 && body.back() == '`' && body.find('"') == std::string_view::npos) {
            spellings_.emplace_back(pos, '"');
            spellings_.emplace_back(end - 1, '"');
        }
        return end;
    }

    // From the byte after the opening quote at `at` to the byte after the string.
    std::size_t finish_quoted(std::size_t at) {
        const char quote = text_[at];
        for (std::size_t i = at + 1; i < text_.size(); ++i) {
            if (text_[i] == '\\') {
                ++i;
                if (i < text_.size() && text_[i] == '\n')
                    enter_next_line({LuauLineState::Kind::quoted, 0});
            } else if (text_[i] == quote) {
                return i + 1;
            } else if (text_[i] == '\n') {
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
        const auto found = from <= text_.size() ? text_.find(close, from) : std::string_view::npos;
        const std::size_t end =
            found == std::string_view::npos ? text_.size() : found + close.size();
        const LuauLineState inside{LuauLineState::Kind::long_bracket, level};
        for (std::size_t i = std::min(from, end); i < end && !stopped_; ++i) {
            const void* newline = std::memchr(text_.data() + i, '\n', end - i);
            if (!newline)
                break;
            i = static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data());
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

    std::string_view text_;
    std::vector<LuauLineState>& states_;
    std::size_t line_ = 0;
    std::size_t stop_line_ = 0;
    bool stopped_ = false;
    std::vector<std::pair<std::size_t, char>> spellings_;
};

// Writes the respelling of text[from, to) into `out`; returns the range of bytes that changed.
std::pair<std::size_t, std::size_t> commit(
    std::string_view text, std::size_t from, std::size_t to,
    const std::vector<std::pair<std::size_t, char>>& spellings, std::string& out) {
    std::size_t low = no_offset;
    std::size_t high = 0;
    const auto changed = [&](std::size_t at) {
        low = std::min(low, at);
        high = std::max(high, at + 1);
    };
    const auto copy_verbatim = [&](std::size_t a, std::size_t b) {
        if (a >= b || std::memcmp(out.data() + a, text.data() + a, b - a) == 0)
            return;
        for (std::size_t i = a; i < b; ++i) {
            if (out[i] != text[i]) {
                changed(i);
                out[i] = text[i];
            }
        }
    };
    std::size_t at = from;
    for (const auto& [offset, spelled] : spellings) {
        if (offset >= to)
            break;
        copy_verbatim(at, offset);
        if (out[offset] != spelled) {
            changed(offset);
            out[offset] = spelled;
        }
        at = offset + 1;
    }
    copy_verbatim(at, to);
    return {low, high};
}

bool edit_fits(const SyntaxEdit& edit, std::string_view text, const std::string& parse_text,
               std::size_t line_count) {
    if (edit.start_byte > edit.old_end_byte || edit.start_byte > edit.new_end_byte ||
        edit.old_end_byte > parse_text.size() || edit.new_end_byte > text.size() ||
        edit.old_end_point.row >= line_count || edit.start_point.row > edit.old_end_point.row ||
        edit.start_point.row > edit.new_end_point.row ||
        edit.start_point.column > edit.start_byte) {
        return false;
    }
    return parse_text.size() - (edit.old_end_byte - edit.start_byte) + edit.new_end_byte -
               edit.start_byte ==
           text.size();
}

}  // namespace

void LuauRespelling::reset(std::string_view text, std::string& parse_text) {
    line_states_.assign(1, LuauLineState{});
    Scan scan(text, line_states_, 0, no_offset);
    scan.run(0, {});
    parse_text.assign(text);
    for (const auto& [offset, spelled] : scan.spellings())
        parse_text[offset] = spelled;
}

SyntaxEdit LuauRespelling::apply(const SyntaxEdit& edit, std::string_view text,
                                 std::string& parse_text) {
    if (!edit_fits(edit, text, parse_text, line_states_.size())) {
        const std::string before = std::move(parse_text);
        reset(text, parse_text);
        return edit_between(before, parse_text);
    }
    parse_text.replace(edit.start_byte, edit.old_end_byte - edit.start_byte,
                       text.substr(edit.start_byte, edit.new_end_byte - edit.start_byte));
    const std::size_t first_line = edit.start_point.row;
    const auto first = line_states_.begin() + static_cast<std::ptrdiff_t>(first_line) + 1;
    line_states_.erase(first, first + (edit.old_end_point.row - first_line));
    line_states_.insert(line_states_.begin() + static_cast<std::ptrdiff_t>(first_line) + 1,
                        edit.new_end_point.row - first_line,
                        LuauLineState{LuauLineState::Kind::unknown, 0});

    // A line inside a quoted string is respelled from the line the string starts on.
    std::size_t line = first_line;
    std::size_t line_start = edit.start_byte - edit.start_point.column;
    while (line > 0 && line_states_[line].kind == LuauLineState::Kind::quoted) {
        --line;
        line_start = start_of_line_before(text, line_start);
    }
    Scan scan(text, line_states_, line, edit.new_end_point.row);
    const std::size_t end = scan.run(line_start, line_states_[line]);
    const auto [low, high] = commit(text, line_start, end, scan.spellings(), parse_text);
    if (low == no_offset)
        return edit;

    SyntaxEdit widened = edit;
    if (low < edit.start_byte) {
        widened.start_byte = static_cast<std::uint32_t>(low);
        widened.start_point = retreat(text, low, edit.start_byte, edit.start_point);
    }
    if (high > edit.new_end_byte) {
        const auto span = text.substr(edit.new_end_byte, high - edit.new_end_byte);
        widened.new_end_byte = static_cast<std::uint32_t>(high);
        widened.old_end_byte = edit.old_end_byte + static_cast<std::uint32_t>(span.size());
        widened.new_end_point = advance(edit.new_end_point, span);
        widened.old_end_point = advance(edit.old_end_point, span);
    }
    return widened;
}

std::string lua_parse_text(std::string_view text) {
    std::string out;
    LuauRespelling().reset(text, out);
    return out;
}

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
                      static_cast<std::uint32_t>(new_end), point_of(before, prefix),
                      point_of(before, old_end),           point_of(after, new_end)};
}

}  // namespace orsolt::ui
