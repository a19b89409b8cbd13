#include "kelvanor-desk/orsolt_cloud/cloud_build_environment.hpp"

#include <string_view>

// Both are given by the build for this file alone, so that choosing another cloud rebuilds
// only it.
#ifndef KELVANOR_CLOUD_API_URL
#error "kelvanor-desk builds select a Orsolt Cloud environment"
#endif
#ifndef KELVANOR_CLOUD_CLIENT_ID
#define KELVANOR_CLOUD_CLIENT_ID ""
#endif

namespace kelvanor::desk {
namespace {

static_assert(std::string_view(KELVANOR_CLOUD_API_URL).size() > 0,
              "kelvanor-desk builds select a Orsolt Cloud environment");

std::string sign_in_base_url_for(std::string_view api_base_url) {
    while (api_base_url.ends_with('/'))
        api_base_url.remove_suffix(1);
    return std::string(api_base_url) + "/desktop-auth/";
}

}  // namespace

const CloudBuildEnvironment& cloud_build_environment() {
    static const CloudBuildEnvironment environment{
        .api_base_url = KELVANOR_CLOUD_API_URL,
        .sign_in_base_url = sign_in_base_url_for(KELVANOR_CLOUD_API_URL),
        .client_id = KELVANOR_CLOUD_CLIENT_ID};
    return environment;
}

}  // namespace kelvanor::desk
