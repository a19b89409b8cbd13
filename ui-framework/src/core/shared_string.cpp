#include "ui-framework/shared_string.hpp"

#include "ui-framework/pooled_allocator.hpp"

namespace kui {

// Labels are made anew in every frame: their shared blocks come from the pool.
SharedString::SharedString(std::string_view text)
    : text_(std::allocate_shared<const std::string>(PooledAllocator<std::string>(), text)) {}

SharedString::SharedString(std::string text)
    : text_(std::allocate_shared<const std::string>(PooledAllocator<std::string>(),
                                                    std::move(text))) {}

const std::string& SharedString::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

}  // namespace kui
