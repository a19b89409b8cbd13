/*
 * Remembers from a capabilities document which tools are published reads and which have an object
 * output schema, so that later questions by tool name need no JSON. learn replaces both sets under
 * the mutex that the two queries also take.
 */
#include "kelvanor-mcp/server/published_reads.hpp"

#include "kelvanor-mcp/server/tool_list.hpp"

namespace kelvanor::mcp {
namespace {

using application::Json;

// The pointer leads into the given object and is usable only while that lives unchanged. Null
// covers both a missing key and a value that is not a string.
const std::string* text_of(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

// As the tool list gives the tool an output schema: an object schema.
bool has_object_output_schema(const Json& operation) {
    const auto schema = operation.find("output_schema");
    return schema != operation.end() && is_object_schema(*schema);
}

}  // namespace

void PublishedReads::learn(const Json& capabilities) {
    std::set<std::string, std::less<>> tools;
    std::set<std::string, std::less<>> with_output_schema;
    if (!capabilities.is_array()) {
        // Anything but an array keeps what was learnt before, whereas an empty array empties both
        // sets.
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
            if (name == nullptr) {
                continue;
            }
            const std::string* execution = text_of(operation, "execution");
            if (execution != nullptr && *execution == "published_read") {
                // Feature "a" with operation "b" is stored as "a__b", the form the queries must be
                // asked with.
                tools.insert(*id + "__" + *name);
            }
            if (has_object_output_schema(operation)) {
                with_output_schema.insert(*id + "__" + *name);
            }
        }
    }
    // Locked only once both sets are complete, so queries do not wait for the parsing and never
    // meet a half-filled set.
    std::lock_guard lock(mutex_);
    tools_ = std::move(tools);
    with_output_schema_ = std::move(with_output_schema);
}

bool PublishedReads::has_output_schema(std::string_view tool_name) const {
    std::lock_guard lock(mutex_);
    return with_output_schema_.contains(tool_name);
}

bool PublishedReads::contains(std::string_view tool_name) const {
    std::lock_guard lock(mutex_);
    return tools_.contains(tool_name);
}

}  // namespace kelvanor::mcp
