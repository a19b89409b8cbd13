#include "kelvanor-application/uuid.hpp"

#include "kelvanor-application/uuid_text.hpp"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <optional>

#include "kelvanor-platform/secure_random.hpp"

namespace kelvanor::application {
namespace {

// The value of each hexadecimal digit, -1 for every other byte.
constexpr std::array<std::int8_t, 256> hex_values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) {
        values['0' + i] = static_cast<std::int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = values['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}();

int hex_value(char c) {
    return hex_values[static_cast<unsigned char>(c)];
}

// `offset` is where `text` begins in the text as written: positions are told from there, from 0.
std::string invalid_character(std::string_view text, std::size_t index, std::size_t offset) {
    return "invalid character: found `" + std::string(1, text[index]) + "` at " +
           std::to_string(offset + index);
}

std::expected<Uuid, std::string> from_hex_digits(std::string_view digits, std::string_view original,
                                                 std::size_t offset) {
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hex_value(digits[2 * i]);
        const int low = hex_value(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            const std::size_t bad = high < 0 ? 2 * i : 2 * i + 1;
            // Report the position in the caller's text, hyphens included.
            const auto position = original.find(digits[bad], 0);
            return std::unexpected(invalid_character(original, position, offset));
        }
        id.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

// Forks this process has gone through: a child counts one more than its parent had. Asking
// the system for the process id at every draw cost a system call per id.
std::atomic<std::uint64_t> forks_seen{0};

void count_fork_in_child() {
    forks_seen.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t current_fork_generation() {
    static const bool watched = [] {
        ::pthread_atfork(nullptr, nullptr, count_fork_in_child);
        return true;
    }();
    (void)watched;
    return forks_seen.load(std::memory_order_relaxed);
}

// Bytes of the secure source, drawn a few hundred at a time: reading a saved
// workspace draws an identity for each of its hundreds of records, and one
// system call apiece cost more than the rest of the read. A forked child
// starts from a buffer of its own: it would otherwise hand out the very ids its
// parent goes on to draw (the names of staging and journal files among them).
class RandomBytes {
  public:
    void take(std::uint8_t* out, std::size_t size) {
        const std::uint64_t generation = current_fork_generation();
        if (used_ + size > buffer_.size() || generation != generation_) {
            platform::fill_secure_random(buffer_.data(), buffer_.size());
            used_ = 0;
            generation_ = generation;
        }
        std::memcpy(out, buffer_.data() + used_, size);
        // Bytes handed out are not kept.
        std::memset(buffer_.data() + used_, 0, size);
        used_ += size;
    }

  private:
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t used_ = buffer_.size();
    std::uint64_t generation_ = 0;
};

}  // namespace

Uuid Uuid::random_v4() {
    thread_local RandomBytes random;
    Uuid id;
    random.take(id.bytes.data(), id.bytes.size());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

bool Uuid::is_nil() const {
    for (const auto byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

std::string Uuid::to_string() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

namespace {

// The hyphenated form of 36 well-formed characters, which is how identities
// are written; nothing for anything else.
std::optional<Uuid> well_formed_hyphenated(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return std::nullopt;
    }
    Uuid id;
    std::size_t at = 0;
    for (auto& byte : id.bytes) {
        if (text[at] == '-') {
            ++at;
        }
        const int high = hex_value(text[at]);
        const int low = hex_value(text[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        byte = static_cast<std::uint8_t>(high * 16 + low);
        at += 2;
    }
    return id;
}

// The hyphenated or the 32-digit form; `offset` is where `text` begins in the text as written.
std::expected<Uuid, std::string> parse_plain_uuid(std::string_view text, std::size_t offset) {
    if (const auto id = well_formed_hyphenated(text)) {
        return *id;
    }
    if (text.size() == 32) {
        return from_hex_digits(text, text, offset);
    }
    if (text.size() != 36) {
        if (text.find('-') != std::string_view::npos) {
            std::size_t groups = 1;
            for (const char c : text) {
                groups += c == '-' ? 1 : 0;
            }
            if (groups != 5) {
                return std::unexpected("invalid group count: expected 5, found " +
                                       std::to_string(groups));
            }
        }
        return std::unexpected("invalid length: found " + std::to_string(text.size()));
    }
    static constexpr std::size_t group_lengths[] = {8, 4, 4, 4, 12};
    std::string digits;
    std::size_t position = 0;
    for (std::size_t group = 0; group < 5; ++group) {
        const std::size_t end = text.find('-', position);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (group < 4 && end == std::string_view::npos) {
            return std::unexpected("invalid group count: expected 5, found " +
                                   std::to_string(group + 1));
        }
        const std::size_t length = stop - position;
        if (length != group_lengths[group]) {
            return std::unexpected("invalid group length in group " + std::to_string(group) +
                                   ": expected " + std::to_string(group_lengths[group]) +
                                   ", found " + std::to_string(length));
        }
        for (std::size_t i = position; i < stop; ++i) {
            if (hex_value(text[i]) < 0) {
                return std::unexpected(invalid_character(text, i, offset));
            }
        }
        digits.append(text.substr(position, length));
        position = stop + 1;
    }
    return from_hex_digits(digits, text, offset);
}

constexpr std::string_view urn_prefix = "urn:uuid:";

}  // namespace

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
    return parse_plain_uuid(text, 0);
}

std::expected<Uuid, std::string> parse_uuid_text(std::string_view text) {
    // No written form is longer than the URN one, so a longer text is told by its length
    // before its hyphens are counted.
    if (text.size() > urn_prefix.size() + 36) {
        return std::unexpected("invalid length: found " + std::to_string(text.size()));
    }
    // Braces go around the hyphenated form only.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        return parse_plain_uuid(text.substr(1, text.size() - 2), 1);
    }
    if (text.size() == urn_prefix.size() + 36 && text.starts_with(urn_prefix)) {
        return parse_plain_uuid(text.substr(urn_prefix.size()), urn_prefix.size());
    }
    return parse_plain_uuid(text, 0);
}

}  // namespace kelvanor::application
