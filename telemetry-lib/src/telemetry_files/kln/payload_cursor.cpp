/*
 * Reads typed values off the front of a byte span, moving a position forward with each one.
 * Everything goes through take(), which checks the bytes left, asks the source (if there is one)
 * to make them readable, and then advances; the other reads build on one another down to it and
 * pass its errors up unchanged. Masked columns are read in two stages: masked() cuts out the flag
 * and payload runs, then a decoder turns them into values.
 */
#include "telemetry_files/kln/payload_cursor.hpp"

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry_files/csv/csv_tokenizer.hpp"
#include "telemetry_files/kln/binary_file.hpp"
#include "telemetry_files/kln/flag_bytes.hpp"
#include "telemetry_files/kln/optional_column.hpp"

namespace kelvanor::telemetry::kln {
namespace {

// Payload values are little-endian, as the host (checked at compile time).
template <typename T>
T load(const std::uint8_t* p) {
    return little_endian::load_stored_value<T>(p);
}

// A column with every row present gets no bitmap. This branch is required, not just cheaper:
// decode_dense_column leaves presence empty on its fast path, so there would be no bitmap to pass
// on. A column of zero rows takes it too.
template <typename T>
ChannelValues to_channel_values(DenseColumn<T> column, std::uint64_t n) {
    if constexpr (std::is_same_v<T, double>) {
        if (column.present == n) {
            return ChannelValues::floats(std::move(column.values));
        }
        return ChannelValues::floats(std::move(column.values),
                                     PresentSamples::from_bitmap(std::move(column.presence), n));
    } else {
        if (column.present == n) {
            return ChannelValues::ints(std::move(column.values));
        }
        return ChannelValues::ints(std::move(column.values),
                                   PresentSamples::from_bitmap(std::move(column.presence), n));
    }
}

}  // namespace

NativeFileError unexpected_end() {
    return NativeFileError::io_error(unexpected_end_message);
}

// Same error kind as unexpected_end; only the message tells the two apart.
NativeFileError invalid_data(const std::string& message) {
    return NativeFileError::io_error(message);
}

Read<std::span<const std::uint8_t>> PayloadCursor::take(std::uint64_t n) {
    // Compared against the bytes left rather than as at_ + n, which could wrap for a huge n read
    // from the file. A refused read leaves at_ where it was.
    if (n > remaining()) {
        return std::unexpected(unexpected_end());
    }
    // The source counts from the start of its own payload, so the end is shifted: source_offset_
    // 1000, at_ 24 and n 8 ask for everything up to 1032. This must come before the span is handed
    // out, as the bytes may not have been produced yet.
    if (source_ != nullptr && !source_->make_readable(source_offset_ + at_ + n)) {
        return std::unexpected(invalid_data("corrupt deflate stream"));
    }
    const auto out = bytes_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
}

Read<std::uint8_t> PayloadCursor::u8() {
    auto b = take(1);
    if (!b) {
        return std::unexpected(b.error());
    }
    return (*b)[0];
}

Read<bool> PayloadCursor::boolean() {
    auto b = u8();
    if (!b) {
        return std::unexpected(b.error());
    }
    // Bytes from 2 up are refused rather than taken as true; tag() inherits this for the optional
    // values.
    if (*b > 1) {
        return std::unexpected(invalid_data("invalid bool value"));
    }
    return *b == 1;
}

Read<std::uint64_t> PayloadCursor::u64() {
    auto b = take(8);
    if (!b) {
        return std::unexpected(b.error());
    }
    return load<std::uint64_t>(b->data());
}

Read<std::int64_t> PayloadCursor::i64() {
    auto b = take(8);
    if (!b) {
        return std::unexpected(b.error());
    }
    return load<std::int64_t>(b->data());
}

Read<double> PayloadCursor::f64() {
    auto b = take(8);
    if (!b) {
        return std::unexpected(b.error());
    }
    return load<double>(b->data());
}

Read<std::string> PayloadCursor::string() {
    auto length = u64();
    if (!length) {
        return std::unexpected(length.error());
    }
    // take() bounds the length before the string is allocated, so a huge stored length fails
    // without a huge allocation.
    auto bytes = take(*length);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (csv::valid_utf8_prefix(text) != text.size()) {
        return std::unexpected(invalid_data("invalid utf-8 string"));
    }
    return text;
}

Read<std::optional<std::string>> PayloadCursor::optional_string() {
    auto present = tag();
    if (!present) {
        return std::unexpected(present.error());
    }
    // An absent value takes up just its tag byte; nothing else is consumed.
    if (!*present) {
        return std::optional<std::string>{};
    }
    auto text = string();
    if (!text) {
        return std::unexpected(text.error());
    }
    return std::optional<std::string>(std::move(*text));
}

Read<std::optional<std::int64_t>> PayloadCursor::optional_i64() {
    auto present = tag();
    if (!present) {
        return std::unexpected(present.error());
    }
    if (!*present) {
        return std::optional<std::int64_t>{};
    }
    auto value = i64();
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::optional<std::int64_t>(*value);
}

Read<ChannelName> PayloadCursor::channel_name() {
    auto system = string();
    if (!system) {
        return std::unexpected(system.error());
    }
    auto name = string();
    if (!name) {
        return std::unexpected(name.error());
    }
    return ChannelName(std::move(*system), std::move(*name));
}

Read<std::optional<ChannelName>> PayloadCursor::optional_channel_name() {
    auto present = tag();
    if (!present) {
        return std::unexpected(present.error());
    }
    if (!*present) {
        return std::optional<ChannelName>{};
    }
    auto name = channel_name();
    if (!name) {
        return std::unexpected(name.error());
    }
    return std::optional<ChannelName>(std::move(*name));
}

Read<std::optional<Point>> PayloadCursor::optional_point() {
    auto present = tag();
    if (!present) {
        return std::unexpected(present.error());
    }
    if (!*present) {
        return std::optional<Point>{};
    }
    auto lat = f64();
    if (!lat) {
        return std::unexpected(lat.error());
    }
    auto lon = f64();
    if (!lon) {
        return std::unexpected(lon.error());
    }
    return std::optional<Point>(Point{*lat, *lon});
}

Read<std::vector<double>> PayloadCursor::float_list() {
    auto count = u64();
    if (!count) {
        return std::unexpected(count.error());
    }
    // Dividing avoids overflow: a count of 2^61 times 8 wraps to 0, which take() would accept.
    // With 20 bytes left, at most 2 values pass.
    if (*count > remaining() / 8) {
        return std::unexpected(unexpected_end());
    }
    auto bytes = take(*count * 8);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return little_endian::stored_values<double>(bytes->data(), static_cast<std::size_t>(*count));
}

Read<PayloadCursor::Masked> PayloadCursor::masked(std::size_t width) {
    auto count = u64();
    if (!count) {
        return std::unexpected(count.error());
    }
    auto flags = take(*count);
    if (!flags) {
        return std::unexpected(flags.error());
    }
    // The payload length is not stored but follows from the flags: 1, 0, 1 with width 8 means 16
    // bytes. A flag of 2 is counted here as well and is refused only when the column is decoded.
    const std::uint64_t present = count_nonzero_bytes(*flags);
    if (present > UINT64_MAX / width) {
        return std::unexpected(invalid_data("value count does not fit into usize"));
    }
    auto payload = take(present * width);
    if (!payload) {
        return std::unexpected(payload.error());
    }
    // Both spans are views into the payload bytes, so decode them before calling release_before()
    // past them.
    return Masked{*flags, *payload};
}

// Uses no cursor state, so a column can be cut out now and decoded later, while its spans are
// still valid.
Read<ChannelValues> PayloadCursor::decode_floats(const Masked& column) {
    auto dense = decode_dense_column<double>(column.flags, column.payload, "f64");
    if (!dense) {
        return std::unexpected(invalid_data(dense.error()));
    }
    return to_channel_values(std::move(*dense), column.flags.size());
}

Read<ChannelValues> PayloadCursor::decode_ints(const Masked& column) {
    auto dense = decode_dense_column<std::int64_t>(column.flags, column.payload, "i64");
    if (!dense) {
        return std::unexpected(invalid_data(dense.error()));
    }
    return to_channel_values(std::move(*dense), column.flags.size());
}

Read<ChannelValues> PayloadCursor::masked_floats() {
    auto column = masked(8);
    if (!column) {
        return std::unexpected(column.error());
    }
    return decode_floats(*column);
}

Read<std::vector<std::optional<double>>> PayloadCursor::masked_optional_floats() {
    auto column = masked(8);
    if (!column) {
        return std::unexpected(column.error());
    }
    // Copied into real doubles first because the payload run follows the flags at any offset and
    // may not be aligned for double.
    std::vector<double> payload(column->payload.size() / 8);
    little_endian::copy_stored_values(payload.data(), column->payload.data(), payload.size());
    auto decoded = decode_optional_column<double>(column->flags, payload, "f64");
    if (!decoded) {
        return std::unexpected(invalid_data(decoded.error()));
    }
    return std::move(*decoded);
}

Read<std::vector<std::optional<Point>>> PayloadCursor::masked_points() {
    auto column = masked(16);
    if (!column) {
        return std::unexpected(column.error());
    }
    std::vector<Point> payload(column->payload.size() / 16);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Latitude first, then longitude: value 1 has them at bytes 16 and 24 of the run.
        payload[i] = {load<double>(column->payload.data() + 16 * i),
                      load<double>(column->payload.data() + 16 * i + 8)};
    }
    auto decoded = decode_optional_column<Point>(column->flags, payload, "Point");
    if (!decoded) {
        return std::unexpected(invalid_data(decoded.error()));
    }
    return std::move(*decoded);
}

}  // namespace kelvanor::telemetry::kln
