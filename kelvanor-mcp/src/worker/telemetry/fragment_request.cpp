/*
 * Recognises one exact spelling of an accepted input fragment and reads it without building a JSON
 * tree. A cursor moves over the body, matching fixed text and reading the values between. Other
 * key orders, added white space or another decision make it return nothing, which means only that
 * the body is not in this form; the request loop then gives it to the general decoder.
 */
#include "kelvanor-mcp/worker/telemetry/fragment_request.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kelvanor::mcp::worker {
namespace {

using application::records::worker::FragmentInput;

// Holds a view, so the body must outlive it. A failed step may already have consumed text, as
// number() does with "12.5", so a caller has to give up at the first failure.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool literal(std::string_view expected) {
        if (text_.substr(0, expected.size()) != expected) {
            return false;
        }
        text_.remove_prefix(expected.size());
        return true;
    }

    // A JSON unsigned integer: no sign, no leading zero, no fraction.
    std::optional<std::uint64_t> number() {
        // "0" is accepted; "07", "-1" and an empty rest are refused.
        if (text_.empty() || text_[0] < '0' || text_[0] > '9' ||
            (text_[0] == '0' && text_.size() > 1 && text_[1] >= '0' && text_[1] <= '9')) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        // Also catches a value too large for 64 bits, which from_chars reports as out of range.
        if (error != std::errc()) {
            return std::nullopt;
        }
        text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
        if (!text_.empty() && (text_[0] == '.' || text_[0] == 'e' || text_[0] == 'E')) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<std::string_view> take(std::size_t count) {
        if (text_.size() < count) {
            return std::nullopt;
        }
        auto taken = text_.substr(0, count);
        text_.remove_prefix(count);
        return taken;
    }

    // Numbers of one to three digits up to 255, separated by commas, without
    // white space; read digit by digit, since this loop carries nearly every
    // byte the desktop program sends.
    bool bytes(std::vector<std::uint8_t>& out) {
        // The text is only advanced at the closing bracket. On failure the bytes read so far stay
        // in out.
        const char* at = text_.data();
        const char* const end = at + text_.size();
        if (at != end && *at == ']') {
            text_.remove_prefix(1);
            return true;
        }
        while (at != end) {
            unsigned value = 0;
            const char* first = at;
            // The limit lets a fourth digit through on purpose: "2550" then counts as 4 digits and
            // is refused below, while value can never pass 9999.
            while (at != end && *at >= '0' && *at <= '9' && at - first < 4) {
                value = value * 10 + static_cast<unsigned>(*at - '0');
                ++at;
            }
            const auto digits = at - first;
            // Refusing at == end here makes it valid to read *at below. For "12,255]" the rounds
            // push 12 and 255; for "1,]" the second round finds no digit and fails.
            if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && *first == '0') ||
                at == end) {
                return false;
            }
            out.push_back(static_cast<std::uint8_t>(value));
            if (*at == ']') {
                text_.remove_prefix(static_cast<std::size_t>(at + 1 - text_.data()));
                return true;
            }
            if (*at != ',') {
                return false;
            }
            ++at;
        }
        return false;
    }

    bool at_end() const { return text_.empty(); }

  private:
    std::string_view text_;
};

constexpr std::size_t uuid_text_length = 36;
constexpr std::uint64_t max_fragment_bytes = 65'536;

}  // namespace

std::optional<FragmentInput> read_fragment_request(std::string_view body) {
    Cursor in(body);
    FragmentInput fragment;
    // The text ends inside the opening quote of the source; its closing quote starts the literal
    // after the identifier.
    if (!in.literal(
            R"({"operation":"__input","source":"","context":{"kind":"fragment","source":")")) {
        return std::nullopt;
    }
    const auto source = in.take(uuid_text_length);
    if (!source) {
        return std::nullopt;
    }
    auto id = application::parse_uuid(*source);
    if (!id || !in.literal(R"(","ordinal":)")) {
        return std::nullopt;
    }
    fragment.source = *id;
    const auto ordinal = in.number();
    if (!ordinal || !in.literal(R"(,"decision":"accepted","native_revision":)")) {
        return std::nullopt;
    }
    fragment.ordinal = *ordinal;
    fragment.decision = application::InputDecision::accepted;
    // A null leaves the revision unset; otherwise a number must follow.
    if (!in.literal("null")) {
        fragment.native_revision = in.number();
        if (!fragment.native_revision) {
            return std::nullopt;
        }
    }
    if (!in.literal(R"(,"offset":)")) {
        return std::nullopt;
    }
    const auto offset = in.number();
    if (!offset || !in.literal(R"(,"total":)")) {
        return std::nullopt;
    }
    const auto total = in.number();
    if (!total || !in.literal(R"(,"bytes":[)")) {
        return std::nullopt;
    }
    fragment.offset = *offset;
    fragment.total = *total;
    // The total is the sender's figure, so it is capped before memory is set aside: a total of
    // 5,000,000 reserves 65,536 bytes.
    fragment.bytes.reserve(std::min<std::uint64_t>(*total, max_fragment_bytes));
    if (!in.bytes(fragment.bytes) || !in.literal("}}") || !in.at_end()) {
        return std::nullopt;
    }
    return fragment;
}

}  // namespace kelvanor::mcp::worker
