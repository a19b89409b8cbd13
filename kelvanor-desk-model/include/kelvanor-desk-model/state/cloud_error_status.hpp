#pragma once
// How the cloud, live link and sign-in code report a failed request: the error's text with the
// HTTP status when it carries one; 400, 401, 403 and 409 are the statuses the callers know how to
// explain, any other is kept but not marked as known.

#include <optional>
#include <string>

namespace kelvanor::desk {

struct CloudError {
    std::string text;
    std::optional<long> http_status{};
};

struct CloudErrorStatus {
    std::string text;
    std::optional<long> status{};
    bool known = false;
};

CloudErrorStatus cloud_error_status(const CloudError& error);

}  // namespace kelvanor::desk
