/*
 * Stores a set of channel names as a compact record and reads it back. The writer puts mandatory
 * names down bare and puts a presence tag before each other slot. The reader takes all mandatory
 * names first, then the rest by ascending number, so the two agree only while all_labeled_channels
 * runs in that same order.
 */
#include "telemetry-lib/telemetry_files/channel_identity_binary.hpp"

#include <array>

#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry::compact_binary {

void write_mandatory_channel_names(Writer& out, const MandatoryChannelNames& names) {
    for (LabeledChannel role : all_labeled_channels) {
        const auto& slot = names.get(role);
        if (is_mandatory(role)) {
            write_channel_name(out, *slot);
            continue;
        }
        out.optional_tag(slot.has_value());
        if (slot) {
            write_channel_name(out, *slot);
        }
    }
}

Decoded<MandatoryChannelNames> read_mandatory_channel_names(Reader& in) {
    std::array<ChannelName, mandatory_labeled_channel_count> mandatory;
    for (ChannelName& name : mandatory) {
        // The first failed read ends the whole decode with its own error, so no partly filled set
        // is returned.
        auto decoded = read_channel_name(in);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        name = std::move(*decoded);
    }
    // The constructor call spells out five names, so it has to change together with
    // mandatory_labeled_channel_count.
    MandatoryChannelNames names(std::move(mandatory[0]), std::move(mandatory[1]),
                                std::move(mandatory[2]), std::move(mandatory[3]),
                                std::move(mandatory[4]));
    for (std::size_t role = mandatory_labeled_channel_count; role < labeled_channel_count; ++role) {
        const auto present = in.optional_tag();
        if (!present) {
            return std::unexpected(present.error());
        }
        // An absent name takes up its tag and nothing more, so the next read starts at the next
        // slot's tag.
        if (!*present) {
            continue;
        }
        auto name = read_channel_name(in);
        if (!name) {
            return std::unexpected(name.error());
        }
        // Setting an optional slot never fails.
        (void)names.set(static_cast<LabeledChannel>(role), std::move(*name));
    }
    return names;
}

}  // namespace kelvanor::telemetry::compact_binary
