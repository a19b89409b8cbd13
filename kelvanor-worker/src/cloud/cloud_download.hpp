#pragma once

// One artifact of a cloud outing, lap or track definition saved into a new
// file: a download ticket asked for with the bearer token and checked
// strictly, the bytes fetched from the ticket's URL without any credential,
// written into the leased staging file while hashed, checked against the
// ticket's size and checksum, forced to the disk and only then published
// under the destination name. The whole download ends within 15 s; the
// staging name never outlives it.

#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/devices/absolute_url.hpp"
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-worker/cloud/cloud_catalog.hpp"

namespace kelvanor::worker::cloud {

application::Outcome download_cloud_artifact(const application::CloudCatalogWorkerRequest& request,
                                             const application::AbsoluteUrl& base_url,
                                             const CloudEnvironment& environment);

}  // namespace kelvanor::worker::cloud
