/*
 * Groups the arguments for reaching a device's recordings: the catalog records embed an Address
 * that says which device to ask, while Download stands apart and carries its own link and
 * destination.
 */
#pragma once

// Browsing and downloading the recorded outings of a device on the local network.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::device {

namespace catalog {

struct Address {
    std::string rpc_origin{};
    std::optional<std::string> export_origin{};
    // Unset when the caller names no particular device.
    std::optional<std::string> expected_device_id{};
    static const RecordSpec<Address>& spec();
};

struct Inspect {
    Address device{};
    std::string outing{};
    static const RecordSpec<Inspect>& spec();
};

struct List {
    Address device{};
    std::uint64_t offset = 0;
    // Starts at 20 entries; with that size, a third page would begin at offset 40.
    std::uint64_t limit = 20;
    std::optional<std::string> search{};
    // Unset, false and true stay distinct, so not filtering differs from asking for false.
    std::optional<bool> complete{};
    // Signed, unlike offset and limit, so negative bounds fit.
    std::optional<std::int64_t> start_after{};
    std::optional<std::int64_t> start_before{};
    std::optional<std::string> expected_catalog_revision{};
    static const RecordSpec<List>& spec();
};

}  // namespace catalog

struct Download {
    std::string link{};
    std::string destination{};
    static const RecordSpec<Download>& spec();
};

}  // namespace kelvanor::application::records::device
