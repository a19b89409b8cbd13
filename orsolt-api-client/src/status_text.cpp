// The HTTP status of a cloud answer as its error texts name it.

#include "kelvanor-base/http_status_text.hpp"
#include "orsolt-api-client/api_error.hpp"

namespace orsolt::api {

std::string status_text(long status) {
    return kelvanor::base::http_status_text(status);
}

}  // namespace orsolt::api
