/*
 * Plain records for changes to workspace pages, each with a static spec() that describes its
 * members to the record reader. The alternatives of PageAction name only pages and new values.
 * Select, Rename and Configure pair the same members with an expected_revision, and Batch carries
 * a list of PageAction values.
 */
#pragma once

// Page actions of the workspace and the arguments of its page operations.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"

namespace kelvanor::application::records::workspace {

struct SelectPage {
    Uuid target{};
    static const RecordSpec<SelectPage>& spec();
};

struct RenamePage {
    Uuid target{};
    std::string name{};
    static const RecordSpec<RenamePage>& spec();
};

struct ReorderPages {
    std::vector<Uuid> order{};
    static const RecordSpec<ReorderPages>& spec();
};

struct ConfigurePage {
    Uuid target{};
    PageSettingsPatch settings{};
    static const RecordSpec<ConfigurePage>& spec();
};

// One page action; each variant stands for the operation of the same name.
struct PageAction {
    using Alternatives = std::variant<SelectPage, RenamePage, ReorderPages, ConfigurePage>;
    // SelectPage comes first, so a default-constructed PageAction holds a SelectPage rather than
    // nothing.
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

struct Select {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    static const RecordSpec<Select>& spec();
};

struct Rename {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::string name{};
    static const RecordSpec<Rename>& spec();
};

struct Configure {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    PageSettingsPatch settings{};
    static const RecordSpec<Configure>& spec();
};

struct Batch {
    // One revision stands for the whole list, since the actions inside carry none of their own.
    std::uint64_t expected_revision = 0;
    std::vector<PageAction> actions{};
    static const RecordSpec<Batch>& spec();
};

}  // namespace kelvanor::application::records::workspace
