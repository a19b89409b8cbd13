#pragma once

#include <atomic>
#include <memory>

namespace kelvanor::media {

// Shared by everything that works for one clip; set once when the clip closes
// and never reset.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

}  // namespace kelvanor::media
