#pragma once
// The copies of a workspace's pages that duplicating the workspace makes: deep copies whose every
// identity (the page's own and those of its rows, plots, axes, traces and widgets at any depth)
// is a new random one, so the copy shares no identity with its original.

#include <memory>
#include <span>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

// Every "id" member that holds a UUID, at any depth, gets a fresh random (version 4) one.
void assign_fresh_identities(application::Json& page);

// One new page per page, in order, each with its own handle.
std::vector<std::shared_ptr<application::Json>> duplicate_pages(
    std::span<const std::shared_ptr<const application::Json>> pages);

}  // namespace kelvanor::desk
