#pragma once
// A text input's mask: none, a pattern of character classes (a part number, say), or a decimal
// number with an optional group separator. The input asks `accepts` after every edit and takes
// the edit back when the new text is refused, and `strip` gives the bare value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orsolt::ui {

struct MaskToken {
    enum class Kind { digit, letter, letter_or_digit, literal, any };
    Kind kind = Kind::any;
    char32_t literal = 0;  // the character of a literal token

    static MaskToken digit() { return {Kind::digit, 0}; }
    static MaskToken letter() { return {Kind::letter, 0}; }
    static MaskToken letter_or_digit() { return {Kind::letter_or_digit, 0}; }
    static MaskToken any() { return {Kind::any, 0}; }
    static MaskToken literal_of(char32_t c) { return {Kind::literal, c}; }

    bool matches(char32_t c) const;
    // Placeholders stand for characters of the value; literals belong to the mask.
    bool is_placeholder() const { return kind != Kind::literal; }
    friend bool operator==(const MaskToken&, const MaskToken&) = default;
};

struct PatternMask {
    std::vector<MaskToken> tokens;
    friend bool operator==(const PatternMask&, const PatternMask&) = default;
};

struct NumberMask {
    std::optional<char32_t> separator;
    // The most fraction digits the formatted text keeps; none: all of them.
    std::optional<std::size_t> fraction_digits;
    friend bool operator==(const NumberMask&, const NumberMask&) = default;
};

class InputMask {
  public:
    InputMask() = default;
    static InputMask none() { return {}; }
    static InputMask pattern(std::vector<MaskToken> tokens) {
        return InputMask(PatternMask{std::move(tokens)});
    }
    static InputMask number(std::optional<char32_t> separator = std::nullopt,
                            std::optional<std::size_t> fraction_digits = std::nullopt) {
        return InputMask(NumberMask{separator, fraction_digits});
    }

    bool is_none() const { return std::holds_alternative<std::monostate>(kind_); }
    bool is_number() const { return std::holds_alternative<NumberMask>(kind_); }
    bool accepts(std::string_view text) const;
    std::string strip(std::string_view text) const;
    // Whether `format` can change a text: a pattern with tokens, or a number with a separator.
    bool formats() const;
    // The text as the mask writes it. A pattern takes each token in turn: a literal is written
    // (and a typed one taken over), a class takes the next character when it belongs to it and
    // ends the text otherwise; characters past the last token and literals past the last
    // character are dropped. A number with a separator groups its integer digits in threes,
    // keeps the fraction up to the second full stop and within the fraction digits, and moves
    // its sign to the front. Every other mask returns the text unchanged.
    std::string format(std::string_view text) const;
    friend bool operator==(const InputMask&, const InputMask&) = default;

  private:
    template <class K>
    explicit InputMask(K kind) : kind_(std::move(kind)) {}
    std::variant<std::monostate, PatternMask, NumberMask> kind_;
};

// Full-width digits, signs and stops typed through an input method, as plain ASCII. Without any
// such character the result is empty and the caller keeps its own text (no copy is made).
std::optional<std::string> normalize_number_chars(std::string_view text);

}  // namespace orsolt::ui
