#pragma once
// The collection tables shown from local copies, while the browser cannot show the cloud's
// pages (signed out, connecting or offline): which copies a table lists, in which order, and the
// row each copy gives.

#include "kelvanor-desk/orsolt_cloud/catalog_sort.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/element.hpp"

#include <string>
#include <vector>

namespace kelvanor::desk {

// The row of a local copy in the table of `kind`: the cells its online row showed, from the
// summary the copy keeps, when that is of the table's kind. Its name, resource id and track name
// come from the copy. Without such a summary the date is the copy's import time and the numbers
// only a summary tells show as "—".
CloudResourceRow offline_collection_row(const ManagedDownload& item, ManagedResourceKind kind);

// Whether `a` goes before `b` in the offline table of `kind` sorted by `sort`, ordered as the
// cloud orders the online table (a stable sort keeps the order of equal items).
bool compare_offline_items(ManagedResourceKind kind, const CloudSortKey& sort,
                           const ManagedDownload& a, const ManagedDownload& b);

// The local copies the table of `kind` lists now: those of the browser's scope whose file
// exists and that pass the tab's filters as they stand, in the tab's sort order.
std::vector<ManagedDownload> offline_collection_items(const OrsoltCloud& state, CollectionKind kind,
                                                      const kui::App& app);

// One row per item, in the order given, numbered from 0, with the action column of each copy
// under `id_prefix`.
std::vector<kui::AnyElement> render_offline_collection_rows(
    const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
    const std::vector<ManagedDownload>& items, ManagedResourceKind kind,
    const std::string& id_prefix, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
