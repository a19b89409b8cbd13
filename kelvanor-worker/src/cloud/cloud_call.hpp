#pragma once

// What the cloud catalog and the artifact download share: the client of one
// call and the transport failure's error.

#include <cstdint>

#include "../transfer/http_exchange.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/cloud/cloud_catalog.hpp"

namespace kelvanor::worker::cloud {

// "Kelvanor-Assistant/0.1.0", 3 s to connect, 15 s for a call, the system's
// proxy settings, no content decoding; the environment's authority.
std::expected<transfer::HttpClient, application::ApplicationError> build_cloud_client(
    const CloudEnvironment& environment);

// busy, retry after 2000 ms.
application::ApplicationError cloud_transport_error(bool timed_out);

}  // namespace kelvanor::worker::cloud
