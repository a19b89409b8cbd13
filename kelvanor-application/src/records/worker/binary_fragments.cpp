/*
 * Packs fragments into one binary string and unpacks them again. The writer puts a five-byte magic
 * in front of the first fragment and then appends one record per call, so a frame grows by
 * repeated calls on the same string. The reader walks those records in order and gives back either
 * all of them or nothing. Both sides rely on the same field order and widths, so a change to one
 * must be made in the other.
 */
#include "kelvanor-application/records/worker/binary_fragments.hpp"

#include <cstring>

#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::application::records::worker {
namespace {

namespace le = telemetry::little_endian;

// The explicit length is needed because the text starts with a zero byte, which would otherwise
// end it at once.
constexpr std::string_view magic{"\0KFB1", 5};
// Adds up to 54, the record size before its payload; the reader's offsets 16, 24, 25, 26, 34, 42
// and 50 follow from these terms.
constexpr std::size_t fixed_bytes = 16 + 8 + 1 + 1 + 8 + 8 + 8 + 4;
constexpr std::uint8_t last_decision = static_cast<std::uint8_t>(InputDecision::abandoned);

template <std::size_t N>
void append(std::string& body, const std::array<std::uint8_t, N>& bytes) {
    body.append(reinterpret_cast<const char*>(bytes.data()), N);
}

}  // namespace

// Looks at the first byte alone, so true does not promise that read_binary_fragments will accept
// the body; a column block frame starts with a zero byte too.
bool is_binary_fragment_frame(std::string_view body) {
    return !body.empty() && body.front() == '\0';
}

std::optional<std::vector<FragmentInput>> read_binary_fragments(std::string_view body) {
    if (!body.starts_with(magic)) {
        return std::nullopt;
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(body.data()) + magic.size();
    std::size_t left = body.size() - magic.size();
    std::vector<FragmentInput> fragments;
    // Here at and left always describe the unread tail, so they must move together. The loop ends
    // only when a record finishes exactly at the end of the body.
    while (left > 0) {
        if (left < fixed_bytes) {
            return std::nullopt;
        }
        FragmentInput fragment;
        std::memcpy(fragment.source.bytes.data(), at, 16);
        fragment.ordinal = le::load_u64(at + 16);
        const std::uint8_t decision = at[24];
        const std::uint8_t has_revision = at[25];
        // Checked before the cast, so no value above the last enumerator becomes an InputDecision.
        if (decision > last_decision || has_revision > 1) {
            return std::nullopt;
        }
        fragment.decision = static_cast<InputDecision>(decision);
        if (has_revision == 1) {
            fragment.native_revision = le::load_u64(at + 26);
        }
        fragment.offset = le::load_u64(at + 34);
        fragment.total = le::load_u64(at + 42);
        const std::uint32_t count = le::load_u32(at + 50);
        at += fixed_bytes;
        left -= fixed_bytes;
        // With 60 bytes left, 54 go to the fixed fields and 6 remain, so a count of 7 rejects the
        // whole frame.
        if (count > left) {
            return std::nullopt;
        }
        fragment.bytes.assign(at, at + count);
        at += count;
        left -= count;
        fragments.push_back(std::move(fragment));
    }
    // Reached with no fragments when the body is the magic and nothing more.
    if (fragments.empty()) {
        return std::nullopt;
    }
    return fragments;
}

void write_binary_fragment(std::string& body, const FragmentInput& fragment) {
    if (body.empty()) {
        body.append(magic);
    }
    body.append(reinterpret_cast<const char*>(fragment.source.bytes.data()), 16);
    append(body, le::u64_bytes(fragment.ordinal));
    body.push_back(static_cast<char>(fragment.decision));
    body.push_back(fragment.native_revision ? 1 : 0);
    // The eight bytes are written even without a revision, which keeps later offsets fixed; the
    // flag before them tells a missing revision from a revision of 0.
    append(body, le::u64_bytes(fragment.native_revision.value_or(0)));
    append(body, le::u64_bytes(fragment.offset));
    append(body, le::u64_bytes(fragment.total));
    append(body, le::u32_bytes(static_cast<std::uint32_t>(fragment.bytes.size())));
    body.append(reinterpret_cast<const char*>(fragment.bytes.data()), fragment.bytes.size());
}

}  // namespace kelvanor::application::records::worker
