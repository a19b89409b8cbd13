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

namespace kelvanor::worker::cloud {

// One API origin the worker calls (an https origin without a path, or the plain local
// development one), and the authority it trusts for the calls made for it: the system's when none
// is named.
struct CloudEnvironment {
    std::string origin;
    std::optional<std::filesystem::path> ca_file{};
};

// The environments the worker calls; any other endpoint is refused.
struct CloudEnvironments {
    std::vector<CloudEnvironment> known;
};

// The production and development APIs and the local development one, each trusted through the
// system's authorities. The program has no other: the bearer token goes to these alone.
const CloudEnvironments& known_cloud_environments();

// The request {"endpoint", "access_token", "authorization_generation",
// "request", "staging_path"}, answered when its endpoint is one of `environments`.
application::Outcome handle_cloud_catalog_request(application::Json context,
                                                  const CloudEnvironments& environments);

}  // namespace kelvanor::worker::cloud
