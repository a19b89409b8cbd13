// Reads an `__input` fragment request without building a JSON document: the
// members are found by name in any order, with any white space between the
// tokens, and the bytes array goes straight into the fragment's buffer. Only
// the plain forms are taken (strings without escapes, unsigned integers in
// their shortest form, each member once); anything else is left to the
// general reader, which answers it exactly.
#include "kelvanor-worker/telemetry/fragment_request.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "byte_array_blocks.hpp"

namespace kelvanor::worker {
namespace {

using application::InputDecision;
using application::records::worker::FragmentInput;

constexpr std::size_t max_fragment_bytes = 65'536;
constexpr std::size_t uuid_text_length = 36;

constexpr std::array<std::string_view, 5> decision_names = {"connected", "accepted", "skipped",
                                                            "checkpoint_required", "abandoned"};
static_assert(static_cast<std::size_t>(InputDecision::abandoned) == decision_names.size() - 1);

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

unsigned digit_of(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

class Cursor {
  public:
    explicit Cursor(std::string_view text)
        : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

    void skip_space() {
        while (at_ != end_ && is_space(*at_)) {
            ++at_;
        }
    }

    bool take(char expected) {
        skip_space();
        if (at_ == end_ || *at_ != expected) {
            return false;
        }
        ++at_;
        return true;
    }

    bool at_end() {
        skip_space();
        return at_ == end_;
    }

    // A string of printable ASCII without escapes.
    std::optional<std::string_view> text() {
        if (!take('"')) {
            return std::nullopt;
        }
        const char* first = at_;
        while (at_ != end_ && *at_ != '"') {
            if (*at_ == '\\' || *at_ < 0x20 || *at_ > 0x7e) {
                return std::nullopt;
            }
            ++at_;
        }
        if (at_ == end_) {
            return std::nullopt;
        }
        return std::string_view(first, static_cast<std::size_t>(at_++ - first));
    }

    // An unsigned integer: digits only, no leading zero, within 64 bits.
    std::optional<std::uint64_t> number() {
        skip_space();
        const char* first = at_;
        std::uint64_t value = 0;
        const auto [stop, error] = std::from_chars(at_, end_, value);
        if (error != std::errc() || first == stop || *first == '-' ||
            (*first == '0' && stop - first > 1)) {
            return std::nullopt;
        }
        at_ = stop;
        if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) {
            return std::nullopt;
        }
        return value;
    }

    bool null() {
        skip_space();
        if (end_ - at_ < 4 || std::memcmp(at_, "null", 4) != 0) {
            return false;
        }
        at_ += 4;
        return true;
    }

    // An array of numbers 0 to 255 into `out`. This carries nearly every byte
    // of an outing's transfer: the compact bulk is read in blocks, the rest
    // with one test per character and no per-byte call.
    bool bytes(std::vector<std::uint8_t>& out, std::size_t expected) {
        if (!take('[')) {
            return false;
        }
        skip_space();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            return true;
        }
        out.resize(std::max<std::size_t>(expected, 1));
        std::uint8_t* into = out.data();
        std::uint8_t* limit = into + out.size();
        const char* at = at_;
        if (at - begin_ >= byte_blocks_lookback_chars) {
            const ByteBlocksRead blocks = read_byte_blocks(at, end_, into, limit);
            if (blocks.refused) {
                return false;
            }
            // The blocks stop before white space, which may follow a comma.
            at_ = blocks.resume;
            skip_space();
            at = at_;
            into = blocks.into;
        }
        // Room for the longest number and two separator characters without a bound check;
        // a fourth digit is no separator and ends the reading below.
        while (end_ - at >= 6) {
            unsigned value = digit_of(at[0]);
            if (value > 9) {
                return false;
            }
            const unsigned second = digit_of(at[1]);
            if (second <= 9) {
                const unsigned third = digit_of(at[2]);
                if (value == 0) {
                    return false;
                }
                if (third <= 9) {
                    value = value * 100 + second * 10 + third;
                    if (value > 255) {
                        return false;
                    }
                    at += 3;
                } else {
                    value = value * 10 + second;
                    at += 2;
                }
            } else {
                at += 1;
            }
            if (into == limit) {
                const std::size_t filled = out.size();
                out.resize(filled * 2);
                into = out.data() + filled;
                limit = out.data() + out.size();
            }
            *into++ = static_cast<std::uint8_t>(value);
            if (*at == ',') {
                at += at[1] == ' ' ? 2 : 1;
                if (is_space(*at)) {
                    at_ = at;
                    skip_space();
                    at = at_;
                }
                continue;
            }
            at_ = at;
            if (take(']')) {
                out.resize(static_cast<std::size_t>(into - out.data()));
                return true;
            }
            if (!take(',')) {
                return false;
            }
            skip_space();
            at = at_;
        }
        const std::size_t filled = static_cast<std::size_t>(into - out.data());
        return tail_bytes(out, filled, at);
    }

  private:
    // The last few characters of the text, one number at a time with bound checks.
    bool tail_bytes(std::vector<std::uint8_t>& out, std::size_t filled, const char* at) {
        at_ = at;
        while (true) {
            const char* first = at_;
            unsigned value = 0;
            while (at_ != end_ && digit_of(*at_) <= 9 && at_ - first < 3) {
                value = value * 10 + digit_of(*at_++);
            }
            const auto digits = at_ - first;
            if (digits == 0 || value > 255 || (digits > 1 && *first == '0') ||
                (at_ != end_ && digit_of(*at_) <= 9)) {
                return false;
            }
            if (filled == out.size()) {
                out.resize(filled * 2);
            }
            out[filled++] = static_cast<std::uint8_t>(value);
            if (take(']')) {
                out.resize(filled);
                return true;
            }
            if (!take(',')) {
                return false;
            }
            skip_space();
        }
    }

    const char* begin_;
    const char* at_;
    const char* end_;
};

// Which members have been read, so that a repeated one is left to the general reader.
class Seen {
  public:
    bool first_time(std::size_t member) {
        const std::uint32_t bit = 1u << member;
        const bool fresh = (bits_ & bit) == 0;
        bits_ |= bit;
        return fresh;
    }
    bool all(std::uint32_t mask) const { return (bits_ & mask) == mask; }

  private:
    std::uint32_t bits_ = 0;
};

std::optional<InputDecision> read_decision(Cursor& in) {
    const auto name = in.text();
    if (!name) {
        return std::nullopt;
    }
    const auto found = std::find(decision_names.begin(), decision_names.end(), *name);
    if (found == decision_names.end()) {
        return std::nullopt;
    }
    return static_cast<InputDecision>(found - decision_names.begin());
}

// Reads a number member into `target`, which holds 0 when the member is not one.
bool read_count(Cursor& in, std::uint64_t& target) {
    const auto value = in.number();
    target = value.value_or(0);
    return value.has_value();
}

enum ContextMember : std::size_t {
    kind,
    source,
    ordinal,
    decision,
    native_revision,
    offset,
    total,
    bytes,
    context_member_count
};
constexpr std::array<std::string_view, context_member_count> context_members = {
    "kind", "source", "ordinal", "decision", "native_revision", "offset", "total", "bytes"};
// Every member but the native revision, which may be left out.
constexpr std::uint32_t required_context = 0xffu & ~(1u << native_revision);

bool read_context_member(Cursor& in, std::size_t member, FragmentInput& fragment) {
    switch (member) {
        case kind: {
            const auto text = in.text();
            return text && *text == "fragment";
        }
        case source: {
            const auto text = in.text();
            if (!text || text->size() != uuid_text_length) {
                return false;
            }
            const auto id = application::parse_uuid(*text);
            fragment.source = id ? *id : fragment.source;
            return id.has_value();
        }
        case ordinal:
            return read_count(in, fragment.ordinal);
        case decision: {
            const auto value = read_decision(in);
            fragment.decision = value.value_or(InputDecision::abandoned);
            return value.has_value();
        }
        case native_revision:
            if (in.null()) {
                fragment.native_revision.reset();
                return true;
            }
            fragment.native_revision = in.number();
            return fragment.native_revision.has_value();
        case offset:
            return read_count(in, fragment.offset);
        case total:
            return read_count(in, fragment.total);
        default:
            // A fragment holds at most 64 KiB, and at most what its record lacks.
            return in.bytes(fragment.bytes,
                            fragment.total > 0
                                ? std::min<std::uint64_t>(fragment.total, max_fragment_bytes)
                                : max_fragment_bytes);
    }
}

std::optional<FragmentInput> read_context(Cursor& in) {
    if (!in.take('{')) {
        return std::nullopt;
    }
    FragmentInput fragment;
    Seen seen;
    do {
        const auto key = in.text();
        if (!key || !in.take(':')) {
            return std::nullopt;
        }
        const auto found = std::find(context_members.begin(), context_members.end(), *key);
        const auto member = static_cast<std::size_t>(found - context_members.begin());
        if (found == context_members.end() || !seen.first_time(member) ||
            !read_context_member(in, member, fragment)) {
            return std::nullopt;
        }
    } while (in.take(','));
    if (!in.take('}') || !seen.all(required_context)) {
        return std::nullopt;
    }
    return fragment;
}

enum RequestMember : std::size_t { operation, request_source, context, request_member_count };
constexpr std::array<std::string_view, request_member_count> request_members = {
    "operation", "source", "context"};

}  // namespace

std::optional<FragmentInput> read_fragment_request(std::string_view body) {
    Cursor in(body);
    if (!in.take('{')) {
        return std::nullopt;
    }
    std::optional<FragmentInput> fragment;
    Seen seen;
    do {
        const auto key = in.text();
        if (!key || !in.take(':')) {
            return std::nullopt;
        }
        const auto found = std::find(request_members.begin(), request_members.end(), *key);
        const auto member = static_cast<std::size_t>(found - request_members.begin());
        if (found == request_members.end() || !seen.first_time(member)) {
            return std::nullopt;
        }
        if (member == context) {
            fragment = read_context(in);
            if (!fragment) {
                return std::nullopt;
            }
        } else {
            const auto text = in.text();
            if (!text || (member == operation && *text != "__input")) {
                return std::nullopt;
            }
        }
    } while (in.take(','));
    if (!in.take('}') || !in.at_end() || !seen.all(0b111)) {
        return std::nullopt;
    }
    return fragment;
}

}  // namespace kelvanor::worker
