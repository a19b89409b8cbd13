/*
 * Turns a device's protobuf replies into structs and builds a request message, working directly on
 * the bytes. Each decode function hands a table of string slots to one shared loop, which moves a
 * cursor over the payload, fills the slots that match and skips the rest. A failure at any depth
 * is passed back up as a value, so a caller gets a struct only if the whole payload was read.
 * Decoding judges the encoding alone; the limits on status values are a separate check to run on
 * the decoded struct.
 */
#include "configuration_messages.hpp"

#include <array>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::ApplicationError;
using application::ErrorCode;

// Each group inside a group costs one unit, which bounds the recursion between skip and
// skip_group. With 100, the hundredth nested group is entered with 1 left, so it may be empty but
// any field inside it is refused.
constexpr int group_depth_budget = 100;
constexpr std::size_t device_name_limit = 1024;
constexpr std::size_t public_key_limit = 4096;

// The reason is held as a view, so the text must outlive the failure; the string literals passed
// here do.
std::unexpected<DecodeFailure> failure(std::string_view reason) {
    return std::unexpected(DecodeFailure{reason});
}

// The bytes are borrowed, so the payload must outlive the reader. The position never passes the
// end of the span, and after a failure it rests wherever reading stopped.
class WireReader {
  public:
    explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool at_end() const { return at_ == bytes_.size(); }

    // Seven bits come from each byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
    std::expected<std::uint64_t, DecodeFailure> varint() {
        std::uint64_t value = 0;
        for (int index = 0; index < 10; ++index) {
            if (at_end()) {
                return failure("the message ends inside a varint");
            }
            const std::uint8_t byte = bytes_[at_++];
            // Nine bytes supply 63 bits, so the tenth can add only bit 63. A value above 1 would
            // lose bits in the shift or ask for an eleventh byte.
            if (index == 9 && byte > 1) {
                return failure("a varint exceeds 64 bits");
            }
            value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * index);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        return failure("a varint is longer than 10 bytes");
    }

    std::expected<std::span<const std::uint8_t>, DecodeFailure> take(std::uint64_t count) {
        // Compared with what is left rather than by adding to the position, because a length near
        // 2^64 would wrap the sum and pass.
        if (count > bytes_.size() - at_) {
            return failure("a field runs past the end of the message");
        }
        const auto piece = bytes_.subspan(at_, static_cast<std::size_t>(count));
        at_ += static_cast<std::size_t>(count);
        return piece;
    }

    struct Key {
        std::uint32_t field;
        std::uint32_t wire_type;
    };

    std::expected<Key, DecodeFailure> key() {
        auto value = varint();
        if (!value) {
            return std::unexpected(value.error());
        }
        // The limit also keeps the two casts below lossless. A key of 0x2a splits into wire type 2
        // and field 5.
        if (*value > 0xffffffffULL) {
            return failure("a key exceeds 32 bits");
        }
        const auto wire_type = static_cast<std::uint32_t>(*value & 7);
        const auto field = static_cast<std::uint32_t>(*value >> 3);
        if (wire_type == 6 || wire_type == 7) {
            return failure("an unknown wire type");
        }
        if (field == 0) {
            return failure("field number 0");
        }
        return Key{field, wire_type};
    }

    // Skips the value of an undeclared field (its key already read).
    std::expected<void, DecodeFailure> skip(Key key, int budget) {
        if (budget <= 0) {
            return failure("groups are nested too deeply");
        }
        switch (key.wire_type) {
            case 0:
                if (auto value = varint(); !value) {
                    return std::unexpected(value.error());
                }
                return {};
            case 1:
                return skip_bytes(8);
            case 5:
                return skip_bytes(4);
            case 2: {
                auto length = varint();
                if (!length) {
                    return std::unexpected(length.error());
                }
                return skip_bytes(*length);
            }
            case 3:
                return skip_group(key.field, budget);
            // Only wire type 4 gets here: key() has refused 6 and 7, and skip_group consumes the
            // end that matches its own group.
            default:
                return failure("an end of group outside a group");
        }
    }

  private:
    std::expected<void, DecodeFailure> skip_bytes(std::uint64_t count) {
        if (auto piece = take(count); !piece) {
            return std::unexpected(piece.error());
        }
        return {};
    }

    std::expected<void, DecodeFailure> skip_group(std::uint32_t field, int budget) {
        while (true) {
            if (at_end()) {
                return failure("a group is not ended");
            }
            auto inner = key();
            if (!inner) {
                return std::unexpected(inner.error());
            }
            if (inner->wire_type == 4) {
                if (inner->field != field) {
                    return failure("a group ends with another field's number");
                }
                return {};
            }
            if (auto skipped = skip(*inner, budget - 1); !skipped) {
                return skipped;
            }
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Reads a message whose declared fields are the given strings, in field
// number order from 1 (a null slot is a number that is not declared).
template <std::size_t N>
std::expected<void, DecodeFailure> decode_strings(std::span<const std::uint8_t> payload,
                                                  const std::array<std::string*, N>& fields) {
    WireReader reader(payload);
    while (!reader.at_end()) {
        auto key = reader.key();
        if (!key) {
            return std::unexpected(key.error());
        }
        // Field n uses slot n - 1; numbers above N and null slots both end up as undeclared. The
        // lower bound keeps the subtraction from wrapping.
        std::string* target = key->field >= 1 && key->field <= N ? fields[key->field - 1] : nullptr;
        if (target == nullptr) {
            if (auto skipped = reader.skip(*key, group_depth_budget); !skipped) {
                return skipped;
            }
            continue;
        }
        if (key->wire_type != 2) {
            return failure("a declared field has another wire type");
        }
        auto length = reader.varint();
        if (!length) {
            return std::unexpected(length.error());
        }
        auto bytes = reader.take(*length);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (!telemetry::utf8::is_valid(text)) {
            return failure("a text field is not UTF-8");
        }
        // Copies the text, so the decoded struct does not depend on the payload's lifetime.
        target->assign(text);
    }
    return {};
}

ApplicationError incompatible_metadata() {
    return ApplicationError::make(
        ErrorCode::unavailable,
        "The device returned incompatible outing metadata. Update Orsolt and retry.");
}

}  // namespace

std::vector<std::uint8_t> encode_get_request(std::string_view id) {
    if (id.empty()) {
        return {};
    }
    // Counts the length bytes first so that one allocation suffices: an id of 200 bytes needs 2 of
    // them and 203 in total.
    std::size_t varint_bytes = 1;
    for (std::uint64_t rest = id.size() >> 7; rest != 0; rest >>= 7) {
        ++varint_bytes;
    }
    std::vector<std::uint8_t> out;
    out.reserve(1 + varint_bytes + id.size());
    // Field 1 with wire type 2: (1 << 3) | 2.
    out.push_back(0x0a);
    std::uint64_t length = id.size();
    while (length >= 0x80) {
        // The cast keeps the low eight bits, with the top one marking that more follow. 200 is
        // written as 0xC8 0x01.
        out.push_back(static_cast<std::uint8_t>(length | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

std::expected<DeviceStatus, DecodeFailure> decode_status(std::span<const std::uint8_t> payload) {
    DeviceStatus status;
    // The null holds the place of field 4; without it public_key would be read from field 4
    // instead of 5.
    const std::array<std::string*, 5> fields = {&status.id, &status.name, &status.ui_version,
                                                nullptr, &status.public_key};
    if (auto decoded = decode_strings(payload, fields); !decoded) {
        return std::unexpected(decoded.error());
    }
    return status;
}

std::expected<ListReply, DecodeFailure> decode_list_reply(std::span<const std::uint8_t> payload) {
    ListReply reply;
    if (auto decoded = decode_strings(payload, std::array{&reply.outings_json}); !decoded) {
        return std::unexpected(decoded.error());
    }
    return reply;
}

std::expected<GetReply, DecodeFailure> decode_get_reply(std::span<const std::uint8_t> payload) {
    GetReply reply;
    if (auto decoded =
            decode_strings(payload, std::array{&reply.outing_json, &reply.recordings_json});
        !decoded) {
        return std::unexpected(decoded.error());
    }
    return reply;
}

// The set has no slash, dot or percent sign, so build_device_outing_link can join an identifier
// into a URL path without escaping it.
bool is_valid_identifier(std::string_view text) {
    if (text.empty() || text.size() > 128) {
        return false;
    }
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::expected<void, ApplicationError> check_device_status(
    const DeviceStatus& status, const std::optional<std::string>& expected_device_id) {
    if (!is_valid_identifier(status.id) || status.name.size() > device_name_limit ||
        status.public_key.size() > public_key_limit) {
        return std::unexpected(incompatible_metadata());
    }
    // Without an expected identity, any well-formed one is accepted.
    if (expected_device_id && *expected_device_id != status.id) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The connected device has a different identity. Inspect the connection before "
            "retrying."));
    }
    return {};
}

}  // namespace kelvanor::worker::devices
