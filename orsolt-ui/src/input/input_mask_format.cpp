// How a mask writes a text into its input after an accepted edit: a pattern inserts its
// literals, a number with a group separator groups its digits.

#include "orsolt-ui/input/input_mask.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

constexpr std::size_t digits_per_group = 3;

// Walks tokens and characters together. With digit, digit, literal '-', digit, "123" becomes
// "12-3", and "12-3" stays as it is.
std::string format_pattern(const PatternMask& mask, std::string_view text) {
    const std::vector<char32_t> chars = decode_utf8(text);
    std::string out;
    std::size_t pos = 0;
    for (const MaskToken& token : mask.tokens) {
        // Literals are written only while a character is still waiting, so "12" does not gain a
        // trailing '-'.
        if (pos == chars.size())
            break;
        const char32_t c = chars[pos];
        if (token.kind == MaskToken::Kind::literal) {
            // A missing literal is written; a typed one is taken over.
            append_utf8(out, token.literal);
            if (c == token.literal)
                ++pos;
        } else if (token.matches(c)) {
            append_utf8(out, c);
            ++pos;
        } else {
            // The first character its placeholder refuses ends the output; it and what follows are
            // not written.
            break;
        }
    }
    return out;
}

std::string utf8_of(const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars)
        append_utf8(out, c);
    return out;
}

std::string grouped(const std::vector<char32_t>& digits, char32_t separator) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts from the right: with seven digits the separator goes before indexes 1 and 4,
        // giving "1,234,567". Every element counts as a digit, so the sign must be taken out
        // beforehand.
        if (i > 0 && (digits.size() - i) % digits_per_group == 0)
            append_utf8(out, separator);
        append_utf8(out, digits[i]);
    }
    return out;
}

std::string format_number(const NumberMask& mask, char32_t separator, std::string_view text) {
    std::vector<char32_t> chars = decode_utf8(text);
    // Old separators go first, since an edit may have left them in the wrong place: "1,2345" is
    // regrouped as "12,345".
    std::erase(chars, separator);
    const auto first_stop = std::find(chars.begin(), chars.end(), U'.');
    std::vector<char32_t> integer(chars.begin(), first_stop);
    std::optional<std::vector<char32_t>> fraction;
    if (first_stop != chars.end()) {
        // What follows a second full stop is dropped.
        fraction.emplace(first_stop + 1, std::find(first_stop + 1, chars.end(), U'.'));
        // Extra digits are cut, not rounded, and short fractions are not padded: with a limit of
        // 2, "1.239" gives "1.23" and "1.2" stays.
        if (mask.fraction_digits && fraction->size() > *mask.fraction_digits)
            fraction->resize(*mask.fraction_digits);
    }
    std::optional<char32_t> sign;
    const auto is_sign = [](char32_t c) { return c == U'+' || c == U'-'; };
    if (auto last = std::find_if(integer.rbegin(), integer.rend(), is_sign);
        last != integer.rend()) {
        sign = *last;
        // The base of the next reverse iterator points at the sign itself. Left in, it would be
        // counted as a digit and "-123" would come out as "-,123".
        integer.erase(std::next(last).base());
    }
    std::string out;
    if (sign)
        append_utf8(out, *sign);
    out += grouped(integer, separator);
    // Without a limit the comparison holds and the fraction is kept; a limit of 0 drops the full
    // stop too. An empty fraction still writes its full stop, so "5." survives while typing.
    if (fraction && mask.fraction_digits != std::size_t{0})
        out += "." + utf8_of(*fraction);
    return out;
}

}  // namespace

bool InputMask::formats() const {
    if (auto* p = std::get_if<PatternMask>(&kind_))
        return !p->tokens.empty();
    if (auto* n = std::get_if<NumberMask>(&kind_))
        return n->separator.has_value();
    return false;
}

std::string InputMask::format(std::string_view text) const {
    // The steps below rely on this check: past it, a mask that is no pattern is a number with a
    // separator, so both the get and the dereference hold.
    if (!formats())
        return std::string(text);
    if (auto* p = std::get_if<PatternMask>(&kind_))
        return format_pattern(*p, text);
    const NumberMask& number = std::get<NumberMask>(kind_);
    return format_number(number, *number.separator, text);
}

}  // namespace orsolt::ui
