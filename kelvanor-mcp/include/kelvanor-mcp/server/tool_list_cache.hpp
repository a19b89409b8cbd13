#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvanor::mcp {

// The tool list rendered from the last capability document the desktop
// program sent, as JSON text. A program publishes one document for its whole
// run, so while the same bytes come back tools/list serves the stored text
// instead of decoding the document, building every tool and writing them
// again. Shared by all request threads.
class ToolListCache {
  public:
    // The tools text stored for exactly these document bytes, or null.
    std::shared_ptr<const std::string> find(std::string_view document) const;
    // Keeps `tools` as the rendering of `document`, replacing the last one.
    void store(std::string_view document, std::shared_ptr<const std::string> tools);

  private:
    mutable std::mutex mutex_;
    std::string document_;
    std::shared_ptr<const std::string> tools_;
};

}  // namespace kelvanor::mcp
