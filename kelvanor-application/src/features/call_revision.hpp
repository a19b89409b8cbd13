#pragma once

#include <optional>

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {

// The revision a change was accepted against: the pipeline's when it passed
// one, else the arguments' own `expected_revision`.
inline std::optional<std::uint64_t> call_revision(const MutationRequest& request) {
    if (request.expected_revision) {
        return request.expected_revision;
    }
    const Json& arguments = request.arguments;
    if (!arguments.is_object() || !arguments.contains("expected_revision")) {
        return std::nullopt;
    }
    auto revision = read_u64(arguments["expected_revision"]);
    return revision ? std::optional<std::uint64_t>(*revision) : std::nullopt;
}

}  // namespace kelvanor::application
