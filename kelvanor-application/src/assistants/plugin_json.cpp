#include "kelvanor-application/assistants/plugin_json.hpp"

namespace kelvanor::application {

std::string pretty_plugin_json(const Json& value) {
    // Invalid UTF-8 is replaced rather than thrown: a path the system hands us may hold any bytes.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kelvanor::application
