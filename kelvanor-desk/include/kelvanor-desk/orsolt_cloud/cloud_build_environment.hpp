#pragma once
// The cloud this build talks to: its API address and the OAuth client identifier it signs in
// with are chosen when the program is built (KELVANOR_CLOUD_API_URL and KELVANOR_CLOUD_CLIENT_ID)
// and never change while it runs.

#include <string>

namespace kelvanor::desk {

struct CloudBuildEnvironment {
    std::string api_base_url;
    // The device sign-in service: the API address followed by "/desktop-auth/".
    std::string sign_in_base_url;
    // Empty in a build without sign-in: signing in then ends with
    // authentication_not_configured_message.
    std::string client_id;
};

// The build's cloud environment, made on the first call.
const CloudBuildEnvironment& cloud_build_environment();

}  // namespace kelvanor::desk
