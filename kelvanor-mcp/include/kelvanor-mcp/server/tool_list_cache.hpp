#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kelvanor::mcp {

// The tool list rendered from the last capability document the desktop
// program sent, as JSON text, with the names of its tools that carry an output
// schema. A program publishes one document for its whole run, so while the
// same bytes come back tools/list serves the stored text instead of decoding
// the document, building every tool and writing them again. Shared by all
// request threads.
class ToolListCache {
  public:
    using ToolNames = std::set<std::string, std::less<>>;

    // The tools text stored for exactly these document bytes, or null.
    std::shared_ptr<const std::string> find(std::string_view document) const;
    // Keeps `tools` as the rendering of `document`, replacing the last one.
    void store(std::string_view document, std::shared_ptr<const std::string> tools,
               ToolNames with_output_schema);
    // Whether the tool list last stored gives the tool an output schema. This
    // is the one thing a tool call takes from an earlier request: a client
    // checks a tool's structured content against the output schema it was
    // listed with, even in an error result, and neither the program's error
    // nor anything else in the call says which tools have one.
    bool has_output_schema(std::string_view tool_name) const;

  private:
    mutable std::mutex mutex_;
    std::string document_;
    std::shared_ptr<const std::string> tools_;
    ToolNames with_output_schema_;
};

}  // namespace kelvanor::mcp
