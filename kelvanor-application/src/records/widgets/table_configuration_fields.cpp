/*
 * Copies and compares chosen members of a table configuration, picked by their key names. Both
 * directions know the same four names, which are also the keys of TableConfiguration::spec(), so a
 * new member needs a branch in each.
 */
#include "kelvanor-application/records/widgets/table_configuration_fields.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::widgets {
namespace {

using SortKind = kinds::Optional<Record<TableSortSetting>>;
using ColumnsKind = kinds::List<Record<TableColumn>>;

// Whether one named field is equal in both; nothing for a name that is no field.
std::optional<bool> field_equal(const TableConfiguration& a, const TableConfiguration& b,
                                const std::string& name) {
    if (name == "name") {
        return a.name == b.name;
    }
    if (name == "scope") {
        return a.scope == b.scope;
    }
    if (name == "sort") {
        // Compared through the JSON they are written as, so two sorts are equal when they would be
        // saved alike.
        return write_value<SortKind>(a.sort) == write_value<SortKind>(b.sort);
    }
    if (name == "columns") {
        // The size check comes first and spares writing out lists that cannot match.
        return a.columns.size() == b.columns.size() &&
               write_value<ColumnsKind>(a.columns) == write_value<ColumnsKind>(b.columns);
    }
    return std::nullopt;
}

}  // namespace

// A name that fits no branch is skipped without a report, whereas named_fields_equal answers false
// for it.
void copy_named_fields(TableConfiguration& target, const TableConfiguration& source,
                       std::span<const std::string> names) {
    for (const auto& name : names) {
        if (name == "name") {
            target.name = source.name;
        } else if (name == "scope") {
            target.scope = source.scope;
        } else if (name == "sort") {
            target.sort = source.sort;
        } else if (name == "columns") {
            target.columns = source.columns;
        }
    }
}

// No names at all gives true. The names {"name", "width"} give false even for two identical
// tables, because "width" is no field.
bool named_fields_equal(const TableConfiguration& a, const TableConfiguration& b,
                        std::span<const std::string> names) {
    for (const auto& name : names) {
        const auto equal = field_equal(a, b, name);
        if (!equal || !*equal) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvanor::application::records::widgets
