/*
 * Walks a JSON text once to note the byte offsets of its outermost members, and turns an offset
 * into a line and column. The scanner moves only forward and checks no syntax, so the text must
 * already have been accepted as one object or array.
 */
#include "top_level_layout.hpp"

#include <string>

namespace kelvanor::worker {
namespace {

constexpr std::string_view white_space = " \t\n\r";

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t position() const { return at_; }
    // The zero byte stands for the end of the text and stops the member loop.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void step() { ++at_; }

    void skip_white_space() {
        const std::size_t next = text_.find_first_not_of(white_space, at_);
        at_ = next == std::string_view::npos ? text_.size() : next;
    }

    // Past a string whose opening quote is next; the offset of its closing quote.
    std::size_t skip_string() {
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            // The byte after a backslash is passed over, so an escaped quote does not end the
            // string: "a\"b" closes at offset 5, not 3.
            if (text_[at_] == '\\') {
                ++at_;
            }
        }
        return at_++;
    }

    // Past the value that starts next; the offset of its last byte.
    std::size_t skip_value() {
        const char first = peek();
        if (first == '"') {
            return skip_string();
        }
        if (first == '{' || first == '[') {
            // One counter serves both bracket kinds, which is enough because well-formed text
            // nests them properly. Strings are skipped whole, so in [1,"]"] the bracket at offset
            // 4 is ignored and 6 is returned.
            std::size_t depth = 0;
            while (at_ < text_.size()) {
                const char c = peek();
                if (c == '"') {
                    skip_string();
                    continue;
                }
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return at_++;
                }
                step();
            }
            return at_ - 1;
        }
        // A number or a literal runs up to the next separator.
        while (at_ < text_.size() &&
               std::string_view(",}]").find(peek()) == std::string_view::npos &&
               white_space.find(peek()) == std::string_view::npos) {
            step();
        }
        return at_ - 1;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

TopLevelLayout top_level_layout(std::string_view text) {
    TopLevelLayout layout;
    Scanner scanner(text);
    scanner.skip_white_space();
    const bool object = scanner.peek() == '{';
    scanner.step();
    scanner.skip_white_space();
    // For {"a": 12} the key spans 1 to 3 and the value 6 to 7, while after and close are both 8.
    while (scanner.peek() != '}' && scanner.peek() != ']' && scanner.peek() != '\0') {
        TopLevelMember member;
        if (object) {
            member.key_start = scanner.position();
            member.key_end = scanner.skip_string();
            scanner.skip_white_space();
            scanner.step();  // the colon
            scanner.skip_white_space();
        }
        member.value_start = scanner.position();
        member.value_end = scanner.skip_value();
        scanner.skip_white_space();
        member.after = scanner.position();
        layout.members.push_back(member);
        if (scanner.peek() == ',') {
            scanner.step();
            scanner.skip_white_space();
        }
    }
    layout.close = scanner.position();
    return layout;
}

std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " +
           std::to_string(offset - line_start + 1);
}

}  // namespace kelvanor::worker
