#pragma once
// The catalog's record of a live device, as the cloud client's record that the attach task
// keeps: written as a JSON object with the seven keys of the cloud's device record, then read
// back, so that a record of another version of the program is refused instead of half-read.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

namespace kelvanor::desk::live {

std::expected<application::records::cloud_catalog::LiveDevice, application::ApplicationError>
prepare_live_device_metadata(const application::LiveDevice& device);

}  // namespace kelvanor::desk::live
