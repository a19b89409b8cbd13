/*
 * Builds the reverse of a view change; exchanging the result again gives back the original change.
 */
#include "kelvanor-application/records/navigation/view_recovery.hpp"

namespace kelvanor::application::records::navigation {

ViewChange exchanged(const ViewChange& change) {
    return {change.page, change.after, change.before, change.after_active, change.before_active};
}

}  // namespace kelvanor::application::records::navigation
