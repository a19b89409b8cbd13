/*
 * Holds the arguments a caller passes when it lists, inspects, downloads or filters catalog
 * entries. Each record pairs plain fields with a static spec(), the declaration through which the
 * shared record code reads and writes it. Resource travels in most of them and selects the kind of
 * entry.
 */
#pragma once

// Arguments of the cloud catalog operations.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::cloud_catalog {

// The enumerator's number indexes the name table, so both must keep one order: laps is 2 and is
// written as names[2].
enum class Resource : std::uint8_t { events, outings, laps, track_definitions };
const UnitEnumSpec& unit_enum_spec(Resource);

struct Filters {
    std::optional<std::string> cursor{};
    // Unset differs from a given 0.
    std::optional<std::uint32_t> limit{};
    std::optional<std::string> q{};
    // Not optional, so an absent list and an empty one look alike here.
    std::vector<std::string> tags{};
    std::optional<std::string> track_id{};
    std::optional<std::string> event_id{};
    std::optional<std::string> session_id{};
    std::optional<std::string> driver{};
    std::optional<std::string> assignment{};
    std::optional<std::string> organization_id{};
    std::optional<std::string> from{};
    std::optional<std::string> to{};
    std::optional<std::string> updated_after{};
    // Three states: unset, false and true.
    std::optional<bool> include_archived{};
    std::optional<std::string> sort{};
    std::optional<std::string> order{};
    static const RecordSpec<Filters>& spec();
};

struct List {
    Resource resource = Resource::events;
    Filters filters{};
    static const RecordSpec<List>& spec();
};

struct Detail {
    Resource resource = Resource::events;
    std::string id{};
    static const RecordSpec<Detail>& spec();
};

struct Download {
    Resource resource = Resource::events;
    std::string id{};
    std::string artifact_id{};
    std::string destination{};
    static const RecordSpec<Download>& spec();
};

// Has no fields, yet still needs spec() to be read like the other records.
struct Empty {
    static const RecordSpec<Empty>& spec();
};

struct FilterOptions {
    Resource resource = Resource::events;
    std::string organization_id{};
    static const RecordSpec<FilterOptions>& spec();
};

namespace live_devices {

struct ListLiveDevices {
    std::string organization_id{};
    static const RecordSpec<ListLiveDevices>& spec();
};

}  // namespace live_devices

}  // namespace kelvanor::application::records::cloud_catalog
