/*
 * Remembers the last stored document with its tool list, so a lookup hits only on identical text;
 * one mutex guards it all.
 */
#include "kelvanor-mcp/server/tool_list_cache.hpp"

namespace kelvanor::mcp {

std::shared_ptr<const std::string> ToolListCache::find(std::string_view document) const {
    std::lock_guard lock(mutex_);
    // An empty document misses even if stored, and a null list counts as nothing cached.
    if (tools_ == nullptr || document.empty() || document != document_) {
        return nullptr;
    }
    return tools_;
}

void ToolListCache::store(std::string_view document, std::shared_ptr<const std::string> tools,
                          ToolNames with_output_schema) {
    std::lock_guard lock(mutex_);
    document_.assign(document);
    tools_ = std::move(tools);
    with_output_schema_ = std::move(with_output_schema);
}

bool ToolListCache::has_output_schema(std::string_view tool_name) const {
    std::lock_guard lock(mutex_);
    return with_output_schema_.contains(tool_name);
}

}  // namespace kelvanor::mcp
