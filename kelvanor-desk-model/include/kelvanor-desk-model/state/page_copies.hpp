#pragma once
// The copies of a workspace's pages that duplicating the workspace makes: every identity in them
// (the page's own and those of its rows, plots, axes, traces and widgets at any depth) is a new
// random one, so the copy shares no identity with its original.

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

// Every "id" member that holds a UUID, at any depth, gets a fresh random (version 4) one.
void assign_fresh_identities(application::Json& page);

// The pages of a workspace document's layout, each given fresh identities; a document without
// a list of pages is left as it is.
void refresh_page_identities(application::Json& workspace_document);

}  // namespace kelvanor::desk
