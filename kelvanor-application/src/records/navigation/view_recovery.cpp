#include "kelvanor-application/records/navigation/view_recovery.hpp"

namespace kelvanor::application::records::navigation {

std::expected<ViewOutcome, ApplicationError> apply_view_change(const State& current,
                                                               const ViewChange& change) {
    const Page* page = nullptr;
    for (const auto& candidate : current.pages) {
        if (candidate.id == change.page) {
            page = &candidate;
        }
    }
    if (page == nullptr || page->expanded != change.before ||
        current.active_page != change.before_active) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The current view changed after this action; recovery was not applied."));
    }
    return ViewOutcome{change.page, change.after, change.after_active};
}

ViewChange exchanged(const ViewChange& change) {
    return {change.page, change.after, change.before, change.after_active, change.before_active};
}

}  // namespace kelvanor::application::records::navigation
