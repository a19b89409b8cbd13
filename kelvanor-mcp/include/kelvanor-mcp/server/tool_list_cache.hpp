#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kelvanor-mcp/transport/mcp_message.hpp"

namespace kelvanor::mcp {

// The tools rendered from the last capability document the desktop program
// sent. A program publishes one document for its whole run, so while the
// same bytes come back tools/list serves the stored tools instead of decoding
// the document and building every tool again. Shared by all request threads.
class ToolListCache {
  public:
    // The tools stored for exactly these document bytes, or null.
    std::shared_ptr<const Json> find(std::string_view document) const;
    // Keeps `tools` as the rendering of `document`, replacing the last one.
    void store(std::string_view document, std::shared_ptr<const Json> tools);

  private:
    mutable std::mutex mutex_;
    std::string document_;
    std::shared_ptr<const Json> tools_;
};

}  // namespace kelvanor::mcp
