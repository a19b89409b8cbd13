#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::mcp {

// The tools that the desktop program answers from what it has published,
// without waiting on its window or a job, as its last capability document
// listed them, and the tools whose results a client checks against an output
// schema. Shared by all request threads.
class PublishedReads {
  public:
    // Replaces the known tools with those of a capability document (an array of
    // feature descriptors); entries that do not read as such are passed over.
    void learn(const application::Json& capabilities);
    bool contains(std::string_view tool_name) const;
    // Whether the tool is listed with an output schema (an object schema).
    bool has_output_schema(std::string_view tool_name) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> tools_;
    std::set<std::string, std::less<>> with_output_schema_;
};

}  // namespace kelvanor::mcp
