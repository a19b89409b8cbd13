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

// One API origin the worker calls (an https origin without a path, or a plain one on this
// machine), and the authority it trusts for the calls made for it: the system's when none is
// named.
struct CloudEnvironment {
    std::string origin;
    std::optional<std::filesystem::path> ca_file{};
};

// The environments the worker calls; any other endpoint is refused.
struct CloudEnvironments {
    std::vector<CloudEnvironment> known;
};

// A cloud on this machine the worker also calls, named by the program that starts it: an
// origin on the IPv4 loopback (plain or TLS, any port) in the first variable, and the authority
// to trust for that cloud's calls in the second (the other environments keep the system's). An
// origin off the loopback is ignored, so no setting sends a token off the machine to an address
// the worker does not know, and no setting changes whom the worker trusts for the real cloud.
inline constexpr const char* cloud_loopback_origin_variable = "KELVANOR_CLOUD_LOOPBACK_ORIGIN";
inline constexpr const char* cloud_loopback_ca_variable = "KELVANOR_CLOUD_LOOPBACK_CA_FILE";

// The production and development APIs, the local development one, and the loopback cloud the
// variables name (read once).
const CloudEnvironments& known_cloud_environments();
// The same from given values (null for an unset variable).
CloudEnvironments cloud_environments_with(const char* loopback_origin, const char* ca_file);

// The request {"endpoint", "access_token", "authorization_generation",
// "request", "staging_path"}.
application::Outcome handle_cloud_catalog_request(const application::Json& context);
application::Outcome handle_cloud_catalog_request(const application::Json& context,
                                                  const CloudEnvironments& environments);

}  // namespace kelvanor::worker::cloud
