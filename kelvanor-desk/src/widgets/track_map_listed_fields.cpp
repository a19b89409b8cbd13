/*
 * Copies and compares chosen members of the track map settings by name. Both public functions look
 * each name up in one static table, whose entries carry a copy and a comparison function for one
 * member. They differ on a name the table lacks: copying passes over it, while comparing gives
 * false.
 */
#include "kelvanor-desk/widgets/track_map_listed_fields.hpp"

#include <algorithm>
#include <array>

namespace kelvanor::desk::widgets {

namespace {

// One field: how it is copied and compared.
struct ListedField {
    std::string_view name;
    void (*copy)(TrackMapSettings& target, const TrackMapSettings& source);
    bool (*equal)(const TrackMapSettings& a, const TrackMapSettings& b);
};

// The member's copy and comparison; == on floating point keeps a NaN unequal to everything.
#define LISTED_FIELD(member)                                                                    \
    ListedField {                                                                               \
#member, [](TrackMapSettings & t,                                                       \
                    const TrackMapSettings&                                                     \
                        s) { t.member = s.member; }, [](const TrackMapSettings& a,              \
                                                        const TrackMapSettings&                 \
                                                            b) { return a.member == b.member; } \
    }

// Each name is the member's own spelling, made by the macro, so renaming a member also changes the
// name callers must pass. The array size has to match the entries: a size set too large would
// leave entries with an empty name and null function pointers.
const std::array<ListedField, 18> listed_fields = {
    LISTED_FIELD(name),
    LISTED_FIELD(palette),
    LISTED_FIELD(value_min),
    LISTED_FIELD(value_max),
    LISTED_FIELD(color_mode),
    LISTED_FIELD(logarithmic),
    LISTED_FIELD(show_legend),
    LISTED_FIELD(orientation),
    LISTED_FIELD(band_opacity),
    LISTED_FIELD(following_car),
    LISTED_FIELD(channel_layout),
    LISTED_FIELD(value_min_auto),
    LISTED_FIELD(value_max_auto),
    LISTED_FIELD(lap_line_width),
    LISTED_FIELD(palette_inverted),
    LISTED_FIELD(satellite_visible),
    LISTED_FIELD(channel_line_width),
    LISTED_FIELD(offset_to_reference),
};

#undef LISTED_FIELD

const ListedField* field_named(std::string_view name) {
    // A linear search by exact, case-sensitive name. The result points into the static table, so
    // callers may hold it but never free it.
    const auto it = std::ranges::find(listed_fields, name, &ListedField::name);
    return it == listed_fields.end() ? nullptr : &*it;
}

}  // namespace

void apply_listed_fields(TrackMapSettings& target, const TrackMapSettings& source,
                         std::span<const std::string_view> names) {
    // A name given twice just copies the same value again.
    for (const std::string_view name : names) {
        if (const ListedField* field = field_named(name))
            field->copy(target, source);
    }
}

bool listed_fields_equal(const TrackMapSettings& a, const TrackMapSettings& b,
                         std::span<const std::string_view> names) {
    // Stops at the first name that differs or is unknown. An empty list gives true.
    return std::ranges::all_of(names, [&](std::string_view name) {
        const ListedField* field = field_named(name);
        return field && field->equal(a, b);
    });
}

}  // namespace kelvanor::desk::widgets
