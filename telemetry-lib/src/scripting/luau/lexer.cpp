/*
 * Turns Luau source text into a flat list of tokens that ends with an Eof token, or into the first
 * syntax error found. A loop skips blanks and comments, then reads one token chosen by its first
 * character, until the text runs out. The position, line and line start move together, so that
 * tokens and errors can name their place. A stack of open braces lets an interpolated string stop
 * for an embedded expression and resume at the brace that closes it. Tokens must therefore be read
 * strictly in order, since the meaning of a closing brace depends on those before it.
 */
#include "telemetry-lib/scripting/luau/lexer.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace kelvanor::telemetry::scripting::luau {
namespace {

// Words missing from this list, such as `continue`, come out as Name tokens, so telling them from
// ordinary names by context is left to whoever reads the tokens.
constexpr std::array<std::string_view, 21> kKeywords = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};

// Longest symbols first so that "..=" wins over ".." and ".".
constexpr std::array<std::string_view, 43> kSymbols = {
    "...", "//=", "..=", "==", "~=", "<=", ">=", "::", "->", "+=", "-=", "*=", "/=", "%=", "^=",
    "//",  "..",  "+",   "-",  "*",  "/",  "%",  "^",  "#",  "&",  "|",  "~",  "<",  ">",  "=",
    "(",   ")",   "{",   "}",  "[",  "]",  ";",  ":",  ",",  ".",  "@",  "?",  "!"};

// Only ASCII letters count. A byte of a UTF-8 letter outside a string or comment therefore matches
// nothing in next() and ends in the unexpected character error.
bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_name_start(c) || is_digit(c);
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked the character with is_hex_digit. Any other character falls through
// to the last line and gives a meaningless number.
int hex_value(char c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Writes one code point as one to four bytes, with six bits in each continuation byte. U+20AC
// takes the three-byte branch and becomes E2 82 AC. The caller keeps the value at or below
// 0x10FFFF, which the four-byte form can hold.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Works through one source text once, from front to back. The view does not own the text, so the
// source has to outlive the object.
class Lexer {
  public:
    explicit Lexer(std::string_view source) : src_(source) {}

    std::expected<std::vector<Token>, SyntaxError> run() {
        std::vector<Token> tokens;
        while (true) {
            // Skipping comes before the end check, so trailing blanks and comments do not lead to
            // a call of next() with nothing left to read.
            if (auto skipped = skip_space_and_comments(); !skipped) {
                return std::unexpected(skipped.error());
            }
            if (pos_ >= src_.size())
                break;
            auto token = next();
            if (!token)
                return std::unexpected(token.error());
            tokens.push_back(std::move(*token));
        }
        // The closing token carries the last position, so an error about a missing `end` can still
        // name a line. An empty source gives just this one token.
        Token eof;
        eof.kind = TokenKind::Eof;
        eof.line = line_;
        eof.column = column();
        tokens.push_back(std::move(eof));
        return tokens;
    }

  private:
    // Records what each open brace belongs to. In an interpolated string holding `{ {1} }`, the
    // inner closing brace ends a table and the outer one returns to string text; the characters
    // alone cannot tell them apart.
    enum class Brace : std::uint8_t { Normal, Interpolation };

    std::string_view src_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    // Offset of the first byte of the current line. Columns are counted from it in bytes, starting
    // at 1.
    std::size_t line_start_ = 0;
    std::vector<Brace> braces_;

    // Past the end this gives a zero byte, which no name, digit or bracket test accepts, so those
    // scans stop by themselves. A zero byte may also stand in the source, so loops that accept any
    // character compare pos_ with the size instead.
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
    }
    std::uint32_t column() const { return static_cast<std::uint32_t>(pos_ - line_start_ + 1); }
    SyntaxError error(std::string message) const { return {line_, std::move(message)}; }

    // The one place that counts lines. Code that moves pos_ directly may do so only over
    // characters known not to be a newline, or later tokens would report wrong lines. It reads
    // src_[pos_] unchecked, so pos_ must be inside the text.
    void advance() {
        if (src_[pos_] == '\n') {
            ++line_;
            line_start_ = pos_ + 1;
        }
        ++pos_;
    }

    // Level of a long bracket "[==[" at pos_, or -1 when there is none.
    int long_bracket_level() const {
        if (peek() != '[')
            return -1;
        // Looks ahead without moving. For "[==[" the index stops at 3 and the level is 2; "[["
        // gives 0. For "[=x" the second bracket is missing, so the result is -1 and the bracket is
        // an ordinary symbol.
        std::size_t i = 1;
        while (peek(i) == '=')
            ++i;
        return peek(i) == '[' ? static_cast<int>(i - 1) : -1;
    }

    std::expected<std::string, SyntaxError> read_long_string(int level, bool comment) {
        // Kept because line_ has reached the end of the text by the time a missing close is
        // noticed; the error should name the line where the bracket was opened.
        std::uint32_t start_line = line_;
        for (int i = 0; i < level + 2; ++i)
            advance();
        // A line break right after the opening bracket is not part of the value. Both tests are
        // needed so that a CR LF pair is dropped as one break.
        if (peek() == '\r')
            advance();
        if (peek() == '\n')
            advance();
        std::string value;
        while (pos_ < src_.size()) {
            if (peek() == ']') {
                std::size_t i = 1;
                while (peek(i) == '=')
                    ++i;
                // Only a closing bracket of the same level ends the text. In a level 0 string,
                // "]=]" has level 1 and is kept; just its first character is added, so that its
                // last bracket can still start a real "]]".
                if (peek(i) == ']' && static_cast<int>(i - 1) == level) {
                    for (std::size_t k = 0; k <= i; ++k)
                        advance();
                    return value;
                }
            }
            value += peek();
            advance();
        }
        return std::unexpected(SyntaxError{
            start_line, comment ? "Unfinished long comment" : "Unfinished long string"});
    }

    std::expected<void, SyntaxError> skip_space_and_comments() {
        while (pos_ < src_.size()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '-' && peek(1) == '-') {
                // The two dashes contain no newline, so the line count stays right. The bracket
                // test must come after them, because it looks at pos_.
                pos_ += 2;
                int level = long_bracket_level();
                if (level >= 0) {
                    auto skipped = read_long_string(level, true);
                    if (!skipped)
                        return std::unexpected(skipped.error());
                } else {
                    // Stops in front of the newline and leaves it to the next pass, where
                    // advance() counts the line.
                    while (pos_ < src_.size() && peek() != '\n')
                        ++pos_;
                }
            } else if (pos_ == 0 && c == '#' && peek(1) == '!') {
                // A first line starting with "#!" is skipped only at offset 0; anywhere else the
                // `#` is the length operator.
                while (pos_ < src_.size() && peek() != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
        return {};
    }

    Token make(TokenKind kind, std::string text, std::uint32_t line, std::uint32_t col) const {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = line;
        t.column = col;
        return t;
    }

    // Expects pos_ on a character that is neither blank nor the start of a comment. The symbol
    // table is tried last, because ".", "[" and "}" can also begin a number, begin a long string
    // or end an embedded expression.
    std::expected<Token, SyntaxError> next() {
        std::uint32_t line = line_;
        std::uint32_t col = column();
        char c = peek();
        if (is_name_start(c)) {
            std::size_t start = pos_;
            while (is_name_char(peek()))
                ++pos_;
            std::string word(src_.substr(start, pos_ - start));
            bool keyword = false;
            for (auto k : kKeywords)
                keyword = keyword || word == k;
            return make(keyword ? TokenKind::Keyword : TokenKind::Name, std::move(word), line, col);
        }
        // ".5" is a number, while "." before anything but a digit is left to the symbols.
        if (is_digit(c) || (c == '.' && is_digit(peek(1))))
            return read_number(line, col);
        if (c == '"' || c == '\'')
            return read_quoted(c, line, col);
        if (c == '`') {
            advance();
            return read_interpolation_segment(true, line, col);
        }
        if (c == '[') {
            int level = long_bracket_level();
            if (level >= 0) {
                auto value = read_long_string(level, false);
                if (!value)
                    return std::unexpected(value.error());
                return make(TokenKind::String, std::move(*value), line, col);
            }
        }
        if (c == '{') {
            braces_.push_back(Brace::Normal);
        } else if (c == '}') {
            // This brace closes an embedded expression, so no symbol is produced: the string text
            // after it is read at once and becomes the next token.
            if (!braces_.empty() && braces_.back() == Brace::Interpolation) {
                braces_.pop_back();
                advance();
                return read_interpolation_segment(false, line, col);
            }
            // A closing brace without an opening one is still returned as a symbol; matching
            // braces is not checked here.
            if (!braces_.empty())
                braces_.pop_back();
        }
        // The first match wins, so a new symbol has to be placed ahead of every shorter one it
        // begins with. Near the end of the source substr returns fewer characters, which simply
        // fail to match.
        for (auto symbol : kSymbols) {
            if (src_.substr(pos_, symbol.size()) == symbol) {
                pos_ += symbol.size();
                return make(TokenKind::Symbol, std::string(symbol), line, col);
            }
        }
        return std::unexpected(error("Unexpected character '" + printable(c) + "'"));
    }

    // The cast keeps bytes above 127 positive, so byte 0xC3 is reported as <195> and the message
    // stays plain ASCII.
    static std::string printable(char c) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127)
            return std::string(1, c);
        return "<" + std::to_string(byte) + ">";
    }

    std::expected<Token, SyntaxError> read_number(std::uint32_t line, std::uint32_t col) {
        std::size_t start = pos_;
        bool hex = src_.substr(start, 2) == "0x" || src_.substr(start, 2) == "0X";
        // Takes every character that could belong to a number and leaves judging it to
        // parse_number. "3x" or "1..2" is thus one malformed number, not two or three tokens.
        while (is_name_char(peek()) || peek() == '.') {
            char d = peek();
            ++pos_;
            // A sign belongs to the number only after a decimal exponent: "1e-3" is one token. In
            // hexadecimal E is a digit, so "0xE+1" stays an addition.
            if (!hex && (d == 'e' || d == 'E') && (peek() == '+' || peek() == '-'))
                ++pos_;
        }
        std::string raw(src_.substr(start, pos_ - start));
        std::string digits;
        for (char d : raw) {
            // Underscores are separators: 1_000 has the value 1000, while the token text keeps
            // them.
            if (d != '_')
                digits += d;
        }
        auto value = parse_number(digits);
        if (!value)
            return std::unexpected(SyntaxError{line, "Malformed number"});
        Token t = make(TokenKind::Number, raw, line, col);
        t.number = *value;
        return t;
    }

    static std::optional<double> parse_number(const std::string& digits) {
        // The size test leaves a bare "0b" to the decimal path, which refuses the letter. For
        // "0b101" the value goes 1, 2, 5. It is built as a double, so a very long literal loses
        // precision instead of wrapping round.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
            double value = 0;
            for (std::size_t i = 2; i < digits.size(); ++i) {
                if (digits[i] != '0' && digits[i] != '1')
                    return std::nullopt;
                value = value * 2 + (digits[i] - '0');
            }
            return value;
        }
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            double value = 0;
            for (std::size_t i = 2; i < digits.size(); ++i) {
                if (!is_hex_digit(digits[i]))
                    return std::nullopt;
                value = value * 16 + hex_value(digits[i]);
            }
            return value;
        }
        if (digits.empty())
            return std::nullopt;
        // Lets only decimal notation through to strtod, which would otherwise accept further forms
        // of its own.
        for (char d : digits) {
            if (!(is_digit(d) || d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-')) {
                return std::nullopt;
            }
        }
        char* end = nullptr;
        double value = std::strtod(digits.c_str(), &end);
        // strtod stops at the first character it cannot use. For "1.2.3" that is the second dot,
        // so the end does not match and the number is refused; "1e" fails the same way.
        if (end != digits.c_str() + digits.size())
            return std::nullopt;
        return value;
    }

    // Reads one escape after the backslash into out; false on a malformed escape.
    std::expected<void, SyntaxError> read_escape(std::string& out) {
        // Expects pos_ on the backslash and leaves it just after the escape, so the calling loop
        // carries on without a further step.
        advance();  // the backslash
        if (pos_ >= src_.size())
            return std::unexpected(error("Unfinished string"));
        char c = peek();
        switch (c) {
            case 'a':
                out += '\a';
                advance();
                return {};
            case 'b':
                out += '\b';
                advance();
                return {};
            case 'f':
                out += '\f';
                advance();
                return {};
            case 'n':
                out += '\n';
                advance();
                return {};
            case 'r':
                out += '\r';
                advance();
                return {};
            case 't':
                out += '\t';
                advance();
                return {};
            case 'v':
                out += '\v';
                advance();
                return {};
            case '\\':
            case '"':
            case '\'':
            case '`':
            case '{':
            case '}':
                out += c;
                advance();
                return {};
            case '\n':
                out += '\n';
                advance();
                return {};
            // A backslash before a line break puts one newline into the value, whether the source
            // has CR alone or CR LF.
            case '\r':
                out += '\n';
                advance();
                if (peek() == '\n')
                    advance();
                return {};
            case 'z':
                // Adds nothing to the value. Going through advance() keeps the line count right
                // when the skipped blanks include newlines.
                advance();
                while (pos_ < src_.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' ||
                                              peek() == '\r' || peek() == '\f' || peek() == '\v')) {
                    advance();
                }
                return {};
            case 'x': {
                advance();
                if (!is_hex_digit(peek()) || !is_hex_digit(peek(1))) {
                    return std::unexpected(error("Invalid hexadecimal escape sequence"));
                }
                // Both digits are required: \x41 gives 4 * 16 + 1 = 65, the letter A.
                out += static_cast<char>(hex_value(peek()) * 16 + hex_value(peek(1)));
                advance();
                advance();
                return {};
            }
            case 'u': {
                advance();
                if (peek() != '{')
                    return std::unexpected(error("Invalid unicode escape sequence"));
                advance();
                std::uint32_t cp = 0;
                int count = 0;
                while (is_hex_digit(peek())) {
                    cp = cp * 16 + static_cast<std::uint32_t>(hex_value(peek()));
                    // Tested after every digit, so the value never grows beyond 32 bits however
                    // many digits follow.
                    if (cp > 0x10FFFF) {
                        return std::unexpected(error("Invalid unicode escape sequence"));
                    }
                    advance();
                    ++count;
                }
                if (count == 0 || peek() != '}') {
                    return std::unexpected(error("Invalid unicode escape sequence"));
                }
                advance();
                append_utf8(out, cp);
                return {};
            }
            default:
                if (is_digit(c)) {
                    int value = 0;
                    // At most three digits are taken: \1234 is byte 123 followed by the character
                    // 4. Three digits can reach 999, hence the check against 255.
                    for (int i = 0; i < 3 && is_digit(peek()); ++i) {
                        value = value * 10 + (peek() - '0');
                        advance();
                    }
                    if (value > 255)
                        return std::unexpected(error("Invalid escape sequence"));
                    out += static_cast<char>(value);
                    return {};
                }
                return std::unexpected(error("Invalid escape sequence"));
        }
    }

    std::expected<Token, SyntaxError> read_quoted(char quote, std::uint32_t line,
                                                  std::uint32_t col) {
        advance();
        std::string value;
        while (true) {
            // A bare line break ends the string with an error. A quoted string can continue on
            // another line only through an escape, which consumes the break before this test sees
            // it.
            if (pos_ >= src_.size() || peek() == '\n' || peek() == '\r') {
                return std::unexpected(SyntaxError{line, "Unfinished string"});
            }
            char c = peek();
            if (c == quote) {
                advance();
                break;
            }
            if (c == '\\') {
                if (auto ok = read_escape(value); !ok)
                    return std::unexpected(ok.error());
                // The escape has moved past its own characters, so an escaped quote is not
                // compared with the closing one.
                continue;
            }
            value += c;
            advance();
        }
        return make(TokenKind::String, std::move(value), line, col);
    }

    // Reads string text up to the next '{' or closing backtick.
    std::expected<Token, SyntaxError> read_interpolation_segment(bool first, std::uint32_t line,
                                                                 std::uint32_t col) {
        // The token kind tells the parser which piece of the string it has. The text a{x}b{y}c
        // between backticks gives InterpBegin "a", the tokens of x, InterpMid "b", the tokens of y
        // and InterpEnd "c". Without any brace the whole string is one InterpSimple. Pieces may be
        // empty.
        std::string value;
        while (true) {
            if (pos_ >= src_.size() || peek() == '\n' || peek() == '\r') {
                return std::unexpected(SyntaxError{line, "Unfinished string"});
            }
            char c = peek();
            if (c == '`') {
                advance();
                return make(first ? TokenKind::InterpSimple : TokenKind::InterpEnd,
                            std::move(value), line, col);
            }
            if (c == '{') {
                if (peek(1) == '{') {
                    return std::unexpected(
                        error("Double braces are not permitted within interpolated strings; did "
                              "you mean '\\{'?"));
                }
                advance();
                // Must be pushed before the expression is read, so that next() recognises the
                // matching closing brace and returns here with `first` false.
                braces_.push_back(Brace::Interpolation);
                return make(first ? TokenKind::InterpBegin : TokenKind::InterpMid, std::move(value),
                            line, col);
            }
            if (c == '\\') {
                if (auto ok = read_escape(value); !ok)
                    return std::unexpected(ok.error());
                continue;
            }
            value += c;
            advance();
        }
    }
};

}  // namespace

// Each call builds its own Lexer, so no brace or line state carries over from one source to the
// next.
std::expected<std::vector<Token>, SyntaxError> lex(std::string_view source) {
    return Lexer(source).run();
}

}  // namespace kelvanor::telemetry::scripting::luau
