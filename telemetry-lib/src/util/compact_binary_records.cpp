/*
 * Defines how telemetry records are laid out on top of the compact binary Writer and Reader.
 * Fields are written one after another without names or version marks, so each read function must
 * take them in exactly the order its write function put them. Enums travel as their numeric index,
 * checked against a count before the cast. The read functions return the first fault they meet and
 * drop whatever they had built.
 */
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry::compact_binary {

void write_channel_name(Writer& out, const ChannelName& name) {
    out.text(name.system);
    out.text(name.name);
}

Decoded<ChannelName> read_channel_name(Reader& in) {
    auto system = in.text();
    if (!system)
        return std::unexpected(system.error());
    auto name = in.text();
    if (!name)
        return std::unexpected(name.error());
    return ChannelName(std::move(*system), std::move(*name));
}

// The enumerator's number is what gets stored, so reordering the enum changes the meaning of
// existing data.
void write_labeled_channel(Writer& out, LabeledChannel channel) {
    out.variant(static_cast<std::uint32_t>(channel));
}

Decoded<LabeledChannel> read_labeled_channel(Reader& in) {
    const auto index = in.variant(labeled_channel_count);
    if (!index)
        return std::unexpected(index.error());
    return static_cast<LabeledChannel>(*index);
}

// The second index is written only for kinds that have sub-units. read_concrete_unit decides the
// same question with sub_unit_count, and the two must agree, or the reader takes the next field
// for a sub-unit.
void write_concrete_unit(Writer& out, ConcreteUnit unit) {
    out.variant(static_cast<std::uint32_t>(unit.kind()));
    if (unit.has_sub_unit())
        out.variant(unit.sub_unit());
}

Decoded<ConcreteUnit> read_concrete_unit(Reader& in) {
    const auto kind = in.variant(canonical_unit_count);
    if (!kind)
        return std::unexpected(kind.error());
    const std::uint8_t count = sub_unit_count(static_cast<CanonicalUnit>(*kind));
    // Dereferenced without a check because the kind is already within range; this relies on
    // from_indices accepting index 0 for a kind without sub-units.
    if (count == 0)
        return *ConcreteUnit::from_indices(*kind, 0);
    const auto sub = in.variant(count);
    if (!sub)
        return std::unexpected(sub.error());
    return *ConcreteUnit::from_indices(*kind, *sub);
}

void write_canonical_unit(Writer& out, CanonicalUnit kind) {
    out.variant(static_cast<std::uint32_t>(kind));
}

Decoded<CanonicalUnit> read_canonical_unit(Reader& in) {
    const auto index = in.variant(canonical_unit_count);
    if (!index)
        return std::unexpected(index.error());
    return static_cast<CanonicalUnit>(*index);
}

void write_time_unit(Writer& out, TimeUnit unit) {
    out.variant(static_cast<std::uint32_t>(unit));
}

Decoded<TimeUnit> read_time_unit(Reader& in) {
    // The limit comes from the sub-unit count of Time, so TimeUnit must be numbered from 0 without
    // gaps.
    const auto index = in.variant(sub_unit_count(CanonicalUnit::Time));
    if (!index)
        return std::unexpected(index.error());
    return static_cast<TimeUnit>(*index);
}

void write_event_value(Writer& out, const EventValue& value) {
    out.f64(value.value);
    out.text(value.unit);
}

Decoded<EventValue> read_event_value(Reader& in) {
    const auto value = in.f64();
    if (!value)
        return std::unexpected(value.error());
    auto unit = in.text();
    if (!unit)
        return std::unexpected(unit.error());
    return EventValue{*value, std::move(*unit)};
}

// The smallest event takes 13 bytes: one length byte each for an empty id and type, eight for the
// timestamp, and three tags.
void write_telemetry_event(Writer& out, const TelemetryEvent& event) {
    out.text(event.id);
    out.f64(event.timestamp);
    out.optional_f64(event.end_timestamp);
    out.text(event.event_type);
    out.optional_text(event.text);
    // The tag is written by hand since Writer has no optional helper for EventValue; the reader
    // mirrors this with optional_tag and read_event_value.
    out.optional_tag(event.value.has_value());
    if (event.value)
        write_event_value(out, *event.value);
}

Decoded<TelemetryEvent> read_telemetry_event(Reader& in) {
    TelemetryEvent event;
    auto id = in.text();
    if (!id)
        return std::unexpected(id.error());
    event.id = std::move(*id);
    const auto timestamp = in.f64();
    if (!timestamp)
        return std::unexpected(timestamp.error());
    event.timestamp = *timestamp;
    const auto end = in.optional_f64();
    if (!end)
        return std::unexpected(end.error());
    event.end_timestamp = *end;
    auto type = in.text();
    if (!type)
        return std::unexpected(type.error());
    event.event_type = std::move(*type);
    auto text = in.optional_text();
    if (!text)
        return std::unexpected(text.error());
    event.text = std::move(*text);
    const auto has_value = in.optional_tag();
    if (!has_value)
        return std::unexpected(has_value.error());
    if (*has_value) {
        auto value = read_event_value(in);
        if (!value)
            return std::unexpected(value.error());
        event.value = std::move(*value);
    }
    return event;
}

namespace {

// Reads count optional elements straight into a dense column and its presence
// bitmap. Space grows with the bytes actually read, never with the count alone.
template <typename T, typename ReadElement>
Decoded<ChannelValues> read_column(Reader& in, std::uint64_t count, ReadElement read_element,
                                   ChannelValues (*make)(std::vector<T>, PresentSamples)) {
    std::vector<T> dense;
    std::vector<std::uint64_t> words;
    dense.reserve(in.reserve_hint(count, sizeof(T)));
    words.reserve(in.reserve_hint(count / 64 + 1, sizeof(std::uint64_t)));
    // A forged count ends at the first missing tag with UnexpectedEnd, so the loop runs no further
    // than the input lasts.
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto present = in.optional_tag();
        if (!present)
            return std::unexpected(present.error());
        // Opens a new word before the presence test, so absent samples get their zero bit too and
        // there is one word for every 64 samples begun.
        if (i % 64 == 0)
            words.push_back(0);
        if (!*present) {
            // A placeholder keeps dense[i] lined up with sample i; the clear bit marks it as
            // absent.
            dense.push_back(T{});
            continue;
        }
        const auto value = read_element(in);
        if (!value)
            return std::unexpected(value.error());
        dense.push_back(*value);
        // back() is the word opened for this group of 64: sample 70 sets bit 6 of the second word.
        words.back() |= std::uint64_t{1} << (i % 64);
    }
    return make(std::move(dense), PresentSamples::from_bitmap(std::move(words), count));
}

}  // namespace

// Layout is a kind index (0 for integers, 1 for floats), a sample count, then one tag per sample,
// followed by the value if it is present.
Decoded<ChannelValues> read_channel_values(Reader& in) {
    const auto kind = in.variant(2);
    if (!kind)
        return std::unexpected(kind.error());
    const auto count = in.length();
    if (!count)
        return std::unexpected(count.error());
    if (*kind == 1) {
        // The cast selects the overload that takes the dense samples together with their presence
        // bitmap.
        return read_column<double>(
            in, *count, [](Reader& r) { return r.f64(); },
            static_cast<ChannelValues (*)(std::vector<double>, PresentSamples)>(
                &ChannelValues::floats));
    }
    return read_column<std::int64_t>(
        in, *count, [](Reader& r) { return r.i64(); },
        static_cast<ChannelValues (*)(std::vector<std::int64_t>, PresentSamples)>(
            &ChannelValues::ints));
}

}  // namespace kelvanor::telemetry::compact_binary
