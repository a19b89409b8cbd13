#pragma once
// A page as the root view lists it to work done away from the UI thread: the page's entity and
// the two shared handles of what it publishes, its saved configuration and its summary. Neither
// is ever changed in place; a change of the page gives new handles, so work prepared from an entry
// still fits while the root view lists the page with the very same two handles.

#include <memory>

#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk::root {

struct PublishedPageEntry {
    kui::EntityId page{};
    std::shared_ptr<const PageForm> configuration;
    std::shared_ptr<const application::records::workspace::PublishedPage> summary;

    // The same page with the same handles (compared by identity, not by value).
    bool same_handles(const PublishedPageEntry& other) const {
        return page == other.page && configuration == other.configuration &&
               summary == other.summary;
    }
};

}  // namespace kelvanor::desk::root
