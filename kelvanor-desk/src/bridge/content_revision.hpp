#pragma once
// The revision of a published area drawn from other state: it rises by one whenever the content
// differs from the content it last counted, and never otherwise, so a redraw that changes
// nothing keeps it. Copies share the count (the recipes capture it).

#include <cstdint>
#include <memory>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

struct ContentRevision {
    std::shared_ptr<std::uint64_t> revision = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<application::Json> content = std::make_shared<application::Json>();

    // The revision for this content, counted when it changed.
    std::uint64_t of(const application::Json& now) const {
        if (now != *content) {
            *content = now;
            ++*revision;
        }
        return *revision;
    }
};

}  // namespace kelvanor::desk
