/*
 * Copies a cloud error's text and HTTP status and marks 400, 401, 403 and 409 as known; without a
 * status, known stays false.
 */
#include "kelvanor-desk-model/state/cloud_error_status.hpp"

namespace kelvanor::desk {

CloudErrorStatus cloud_error_status(const CloudError& error) {
    CloudErrorStatus status{.text = error.text, .status = error.http_status, .known = false};
    if (error.http_status) {
        const long code = *error.http_status;
        status.known = code == 400 || code == 401 || code == 403 || code == 409;
    }
    return status;
}

}  // namespace kelvanor::desk
