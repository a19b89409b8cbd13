#pragma once
// The revision of a published area drawn from other state: it rises by one whenever the content
// differs from the content it last counted, and never otherwise, so a redraw that changes
// nothing keeps it. The content is a plain record compared by value, so the UI thread copies the
// record and never writes it; the first content always counts. Copies share the count (the
// recipes capture it).

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvanor::desk {

template <class Content>
struct RecordRevision {
    std::shared_ptr<std::uint64_t> revision = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<std::optional<Content>> content = std::make_shared<std::optional<Content>>();

    // The revision for this content, counted when it changed.
    std::uint64_t of(const Content& now) const {
        if (!*content || now != **content) {
            *content = now;
            ++*revision;
        }
        return *revision;
    }

    // A change committed that left the content as it was still counts, once. The content is
    // kept, so a redraw after it keeps the raised revision.
    std::uint64_t raise() const { return ++*revision; }
};

}  // namespace kelvanor::desk
