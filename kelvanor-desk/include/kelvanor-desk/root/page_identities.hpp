#pragma once
// Fresh identities for a copied or imported page record: the page id and every id inside it
// (rows, plots, widgets and their parts) become new random UUIDs, so no two pages of a
// workspace share one; ids within one layout are made unique the same way.

#include <map>
#include <set>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk::root {

// Every member named "id" that holds a UUID text, at any depth, gets a new random UUID.
application::Json with_fresh_identities(application::Json record);
// The same, noting each old identity text with the new one that replaced it.
application::Json with_fresh_identities(application::Json record,
                                        std::map<std::string, std::string>& renewed);

// Every "id" of a page that is nil or already in `seen` is replaced by a new one; every id is
// added. The first holder of an identity keeps it: the page's own, then its rows, its side
// column, its older plot list and its event detectors, each record's own id before its contents.
void make_identities_unique(application::Json& record, std::set<std::string>& seen);

}  // namespace kelvanor::desk::root
