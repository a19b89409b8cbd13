#pragma once
// One row of a collection table as drawn: its data cells in the table's columns (names and
// words in the table's text type, dates and numbers in its number type, each cut to one line
// with the whole text in a tooltip), a lap's or an outing's page in the web app beside its name,
// a lap's tags, then the action column.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/element.hpp"

#include <cstddef>
#include <string>

namespace kelvanor::desk {

// `index` is the row's place in its list, 0 first: it names the row's id scope and its stripe.
// The action column's ids start with `id_prefix`, the prefix of the table's rows.
kui::AnyElement render_cloud_collection_row(const OrsoltCloudEntity& cloud,
                                            const OrsoltCloud& state, const CloudResourceRow& row,
                                            std::size_t index, const std::string& id_prefix,
                                            kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
