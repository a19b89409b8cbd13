#pragma once

// One cloud API call made by the worker for the desktop program, with the
// bearer token the request brings: the account's organizations, the live
// devices, a list, a detail or the filter options of a resource collection,
// or one artifact downloaded into a file. Only the known environments are
// called; nothing is retried, redirects are not followed, and the token goes
// into the API request's header and nowhere else (never into a result, an
// error or a log).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::mcp::worker::cloud {

// The API origins the worker calls (https origins without a path, and the
// local development one), and the authorities it trusts for them (the
// system's when none is named).
struct CloudEnvironments {
    std::vector<std::string> origins;
    std::optional<std::filesystem::path> ca_file{};
};

const CloudEnvironments& known_cloud_environments();

// The request {"endpoint", "access_token", "authorization_generation",
// "request", "staging_path"}.
application::Outcome handle_cloud_catalog_request(const application::Json& context);
application::Outcome handle_cloud_catalog_request(const application::Json& context,
                                                  const CloudEnvironments& environments);

}  // namespace kelvanor::mcp::worker::cloud
