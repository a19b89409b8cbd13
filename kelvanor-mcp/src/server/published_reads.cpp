#include "kelvanor-mcp/server/published_reads.hpp"

namespace kelvanor::mcp {
namespace {

using application::Json;

const std::string* text_of(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

}  // namespace

void PublishedReads::learn(const Json& capabilities) {
    std::set<std::string, std::less<>> tools;
    if (!capabilities.is_array()) {
        return;
    }
    for (const Json& feature : capabilities) {
        const std::string* id = feature.is_object() ? text_of(feature, "id") : nullptr;
        const auto operations = id != nullptr ? feature.find("operations") : feature.end();
        if (id == nullptr || operations == feature.end() || !operations->is_array()) {
            continue;
        }
        for (const Json& operation : *operations) {
            const std::string* name = operation.is_object() ? text_of(operation, "name") : nullptr;
            const std::string* execution =
                name != nullptr ? text_of(operation, "execution") : nullptr;
            if (execution != nullptr && *execution == "published_read") {
                tools.insert(*id + "__" + *name);
            }
        }
    }
    std::lock_guard lock(mutex_);
    tools_ = std::move(tools);
}

bool PublishedReads::contains(std::string_view tool_name) const {
    std::lock_guard lock(mutex_);
    return tools_.contains(tool_name);
}

}  // namespace kelvanor::mcp
