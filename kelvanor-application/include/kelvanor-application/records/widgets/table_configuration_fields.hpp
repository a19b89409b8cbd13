#pragma once

// Field-by-field copies and comparisons of a lap table's settings, by which a
// recorded change of some of its fields is taken back or repeated while the
// other fields keep their current values. The field names are "name",
// "scope", "sort" and "columns".

#include <span>
#include <string>

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application::records::widgets {

// The named fields of `source` replace those of `target`; names that are no
// field are skipped.
void copy_named_fields(TableConfiguration& target, const TableConfiguration& source,
                       std::span<const std::string> names);
// Whether the two agree on every named field; false at the first name that is
// no field. Sorts and columns are equal when their saved forms are.
bool named_fields_equal(const TableConfiguration& a, const TableConfiguration& b,
                        std::span<const std::string> names);

}  // namespace kelvanor::application::records::widgets
