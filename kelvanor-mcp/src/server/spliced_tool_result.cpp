#include "kelvanor-mcp/server/spliced_tool_result.hpp"

#include <cstddef>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::mcp {
namespace {

constexpr std::string_view text_head = R"({"content":[{"type":"text","text":")";
constexpr std::string_view structured_head = R"("}],"structuredContent":)";
constexpr std::string_view result_tail = R"(,"isError":false})";

// Deeper documents take the decoding road, whose reader has its own limit.
constexpr int max_depth = 256;

// Checks a compact JSON document (no white space between tokens) while it
// appends the document to `out` as the body of a JSON string: a quote or a
// backslash gets a backslash before it and every other byte stays, since the
// compact writer leaves no other byte that a string must escape. UTF-8 is
// checked apart, over the whole document.
class CompactEscaper {
  public:
    CompactEscaper(std::string_view document, std::string& out) : text_(document), out_(out) {}

    bool run() {
        const bool whole = value(0) && at_ == text_.size();
        out_.append(text_.substr(run_));
        return whole;
    }

  private:
    bool value(int depth) {
        if (at_ >= text_.size() || depth > max_depth) {
            return false;
        }
        switch (text_[at_]) {
            case '{':
                return members(depth + 1);
            case '[':
                return elements(depth + 1);
            case '"':
                return string();
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }

    bool members(int depth) {
        ++at_;
        if (take('}')) {
            return true;
        }
        do {
            if (!peek('"') || !string() || !take(':') || !value(depth)) {
                return false;
            }
        } while (take(','));
        return take('}');
    }

    bool elements(int depth) {
        ++at_;
        if (take(']')) {
            return true;
        }
        do {
            if (!value(depth)) {
                return false;
            }
        } while (take(','));
        return take(']');
    }

    bool string() {
        escape_here();  // the opening quote
        ++at_;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20) {
                return false;
            }
            if (c == '"') {
                escape_here();
                ++at_;
                return true;
            }
            if (c == '\\' && !escape_sequence()) {
                return false;
            }
            if (c != '\\') {
                ++at_;
            }
        }
        return false;
    }

    // At a backslash inside a string: moves past the whole sequence.
    bool escape_sequence() {
        escape_here();
        if (++at_ >= text_.size()) {
            return false;
        }
        const char kind = text_[at_];
        if (kind == '"' || kind == '\\') {
            escape_here();
        }
        ++at_;
        if (kind != 'u') {
            return std::string_view(R"("\/bfnrt)").find(kind) != std::string_view::npos;
        }
        for (int i = 0; i < 4; ++i, ++at_) {
            if (at_ >= text_.size() || !is_hex(text_[at_])) {
                return false;
            }
        }
        return true;
    }

    bool number() {
        const std::size_t start = at_;
        take('-');
        if (take('0')) {
            // a leading zero stands alone
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) {
            return false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (!digits()) {
                return false;
            }
        }
        return at_ > start;
    }

    bool digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ > start;
    }

    bool word(std::string_view literal) {
        if (text_.substr(at_, literal.size()) != literal) {
            return false;
        }
        at_ += literal.size();
        return true;
    }

    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

    bool take(char c) {
        if (!peek(c)) {
            return false;
        }
        ++at_;
        return true;
    }

    static bool is_hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // Puts a backslash before the byte at the current place in the copy.
    void escape_here() {
        out_.append(text_.substr(run_, at_ - run_));
        out_ += '\\';
        run_ = at_;
    }

    std::string_view text_;
    std::string& out_;
    std::size_t at_ = 0;
    std::size_t run_ = 0;  // the first byte not yet copied
};

}  // namespace

std::optional<std::string> splice_tool_result(std::string_view document) {
    if (document.empty() || document.front() != '{' || !telemetry::utf8::is_valid(document)) {
        return std::nullopt;
    }
    std::string result;
    // The escaped copy is seldom more than a half longer than the document.
    result.reserve(text_head.size() + document.size() * 5 / 2 + structured_head.size() +
                   result_tail.size());
    result += text_head;
    if (!CompactEscaper(document, result).run()) {
        return std::nullopt;
    }
    result += structured_head;
    result += document;
    result += result_tail;
    return result;
}

}  // namespace kelvanor::mcp
