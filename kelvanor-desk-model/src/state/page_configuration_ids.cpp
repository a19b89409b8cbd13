/*
 * Replaces or checks the identifiers inside a page or widget without knowing its fields. The
 * record is written to JSON, walk_ids hands each identifier to a visitor and stores what it
 * returns, and the result is read back into the record. The variants differ in whether old and new
 * identifiers are tied together through a map.
 */
#include "kelvanor-desk-model/state/page_configuration_ids.hpp"

#include <functional>
#include <unordered_set>

#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;
using PageRecord = application::Record<PersistedTelemetryPage>;
using WidgetRecord = application::AdjacentEnum<PersistedWidget>;

constexpr std::string_view id_key = "id";

// Visits every identifier member of the saved form, depth first in member order.
void walk_ids(Json& value, const std::function<Uuid(const Uuid&)>& visit) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            // Only members keyed "id" whose text parses as a UUID are visited; references under
            // other keys stay as they are.
            if (key == id_key && member.is_string()) {
                if (const auto id = application::parse_uuid(member.get<std::string>())) {
                    member = visit(*id).to_string();
                    continue;
                }
            }
            walk_ids(member, visit);
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            walk_ids(element, visit);
    }
}

// Written, walked and read back: the saved form names every identifier the same way.
template <class K>
void rewrite(typename K::Value& value, const std::function<Uuid(const Uuid&)>& visit) {
    Json written = application::write_value<K>(value);
    walk_ids(written, visit);
    auto read = application::read_value<K>(written);
    // The value is assigned only after a good read, so a failed one leaves it unassigned.
    if (!read)
        telemetry::fail_invariant("page identifiers: a rewritten record no longer reads: " +
                                  read.error());
    value = std::move(*read);
}

Uuid mapped(IdentifierMap& map, const Uuid& id) {
    // The nil value is a placeholder, replaced only for a new key. Ids A, A, B thus become X, X,
    // Y, and a map reused for another page keeps the same pairs.
    auto [found, added] = map.try_emplace(id, Uuid::nil());
    if (added)
        found->second = Uuid::random_v4();
    return found->second;
}

}  // namespace

void refresh_page_ids(PersistedTelemetryPage& page) {
    // Each occurrence gets its own identifier, so two equal ids come out different.
    rewrite<PageRecord>(page, [](const Uuid&) { return Uuid::random_v4(); });
}

void remap_page_ids(PersistedTelemetryPage& page, IdentifierMap& map) {
    rewrite<PageRecord>(page, [&](const Uuid& id) { return mapped(map, id); });
}

// Only ever sets the flag to false, so the caller must start it as true. A nil id counts as not
// unique. The walk runs on a written copy, which leaves the page untouched.
void page_ids_unique(const PersistedTelemetryPage& page, bool& unique) {
    Json written = application::write_value<PageRecord>(page);
    std::unordered_set<std::string> seen;
    walk_ids(written, [&](const Uuid& id) {
        if (id == Uuid::nil() || !seen.insert(id.to_string()).second)
            unique = false;
        return id;
    });
}

void refresh_widget_ids(PersistedWidget& widget, IdentifierMap& map) {
    rewrite<WidgetRecord>(widget, [&](const Uuid& id) {
        const Uuid fresh = Uuid::random_v4();
        // If an id occurs twice, the map keeps the last replacement.
        map.insert_or_assign(id, fresh);
        return fresh;
    });
}

void remap_widget_ids(PersistedWidget& widget, const IdentifierMap& map) {
    rewrite<WidgetRecord>(widget, [&](const Uuid& id) {
        const auto found = map.find(id);
        // An id absent from the map is kept, and the map is not extended.
        return found == map.end() ? id : found->second;
    });
}

}  // namespace kelvanor::desk
