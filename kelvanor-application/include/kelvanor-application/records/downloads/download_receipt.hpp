#pragma once

// The receipt of a completed cloud or device download, as the files panel
// publishes it: {download_id, destination, sha256, bytes, origin}, where the
// origin is {"kind": "orsolt_cloud", endpoint, resource, id, artifact_id,
// authorization_generation} or {"kind": "orsolt_device", url, outing,
// recording (text or null), format}. Only written, never read back.

#include <expected>
#include <filesystem>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::downloads {

struct CloudOrigin {
    std::string endpoint{};
    std::string resource{};
    std::string id{};
    std::string artifact_id{};
    std::uint64_t authorization_generation = 0;
    static const RecordSpec<CloudOrigin>& spec();
};

struct DeviceOrigin {
    std::string url{};
    std::string outing{};
    std::optional<std::string> recording{};
    std::string format{};
    static const RecordSpec<DeviceOrigin>& spec();
};

struct Origin {
    using Alternatives = std::variant<CloudOrigin, DeviceOrigin>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

struct Receipt {
    Uuid download_id{};
    std::filesystem::path destination{};
    std::string sha256{};
    std::uint64_t bytes = 0;
    Origin origin{};
};

Json origin_to_json(const Origin& origin);
// invalid_arguments "path contains invalid UTF-8 characters" for a destination
// that cannot be written as text; nothing is written then.
std::expected<Json, ApplicationError> receipt_to_json(const Receipt& receipt);

}  // namespace kelvanor::application::records::downloads
