#pragma once

// The choices the cloud browser offers: the filter options of one kind of
// resource (tracks, tags and drivers, with a revision) and the choices of
// the upload selector. Read only; unknown keys are skipped; every list is
// required and kept in the order sent.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;

struct FilterOption {
    std::string id{};
    std::string name{};
    static const RecordSpec<FilterOption>& spec();
};

struct ResourceFilterOptions {
    std::vector<FilterOption> tracks{};
    std::vector<std::string> tags{};
    std::vector<FilterOption> drivers{};
    std::string revision{};
    static const RecordSpec<ResourceFilterOptions>& spec();
};

struct UploadOption {
    std::string id{};
    std::string name{};
    std::optional<std::string> starts_at{};
    std::optional<std::string> ends_at{};
    std::optional<std::string> track_name{};
    static const RecordSpec<UploadOption>& spec();
};

}  // namespace orsolt::api::records
