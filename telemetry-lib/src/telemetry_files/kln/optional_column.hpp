#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry_files/kln/flag_bytes.hpp"

namespace kelvanor::telemetry::kln {

// Optional value columns are stored as two runs: one presence flag per row (0
// absent, 1 present), then one payload value per present row in row order.

inline std::string presence_flag_message(std::string_view type_name) {
    return "invalid option<" + std::string(type_name) + "> presence flag";
}

inline std::string missing_payload_message(std::string_view type_name) {
    return "missing " + std::string(type_name) + " payload value";
}

// The column as one optional value per row. The error is the message of an
// invalid-data failure: a flag other than 0 and 1, or a flag with no payload
// value left. Payload values left over are not reported.
template <typename T>
std::expected<std::vector<std::optional<T>>, std::string> decode_optional_column(
    std::span<const std::uint8_t> flags, std::span<const T> payload, std::string_view type_name) {
    std::vector<std::optional<T>> out;
    out.reserve(flags.size());
    std::size_t next = 0;
    for (const std::uint8_t flag : flags) {
        if (flag == 0) {
            out.emplace_back();
        } else if (flag == 1) {
            if (next >= payload.size()) {
                return std::unexpected(missing_payload_message(type_name));
            }
            out.emplace_back(payload[next++]);
        } else {
            return std::unexpected(presence_flag_message(type_name));
        }
    }
    return out;
}

// The same column in dense form: one element per row (meaningful where present)
// and a presence bitmap, bit r of word r / 64. Payload values are 8 bytes each,
// stored little-endian and copied as they lie (the host's order too).
template <typename T>
struct DenseColumn {
    std::vector<T> values;
    std::vector<std::uint64_t> presence;
    std::uint64_t present = 0;
};

template <typename T>
std::expected<DenseColumn<T>, std::string> decode_dense_column(
    std::span<const std::uint8_t> flags, std::span<const std::uint8_t> payload,
    std::string_view type_name) {
    static_assert(sizeof(T) == 8);
    DenseColumn<T> out;
    const std::size_t n = flags.size();
    const std::size_t available = payload.size() / sizeof(T);
    // Every row present: the payload is the column itself, copied once.
    if (available == n && all_bytes_one(flags)) {
        out.values = little_endian::stored_values<T>(payload.data(), n);
        out.present = n;
        return out;
    }
    out.values.resize(n);
    std::size_t next = 0;
    out.presence.assign((n + 63) / 64, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t flag = flags[i];
        if (flag == 0) {
            continue;
        }
        if (flag != 1) {
            return std::unexpected(presence_flag_message(type_name));
        }
        if (next >= available) {
            return std::unexpected(missing_payload_message(type_name));
        }
        out.values[i] = little_endian::load_stored_value<T>(payload.data() + next * sizeof(T));
        out.presence[i / 64] |= std::uint64_t{1} << (i % 64);
        ++next;
    }
    out.present = next;
    return out;
}

// A channel of an older native file as the current model names it: system
// "kln" and its stored name; the unit None without a text, else what the unit
// parser makes of the text (Custom for one it does not know).
struct LegacyChannelDescriptor {
    ChannelName name;
    ConcreteUnit unit;
};

LegacyChannelDescriptor map_legacy_channel(const std::string& name,
                                           const std::optional<std::string>& unit_text);

}  // namespace kelvanor::telemetry::kln
