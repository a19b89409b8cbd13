/*
 * Each edit stores both the old and the new value, so a list can be turned round by exchanging the
 * two and reversing the order, without looking at the pages.
 */
#pragma once

// The changes a page action made, kept to undo and redo it.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"

namespace kelvanor::application::records::workspace {

struct SelectEdit {
    std::optional<Uuid> before{};
    std::optional<Uuid> after{};
    static const RecordSpec<SelectEdit>& spec();
};

struct RenameEdit {
    Uuid target{};
    std::string before{};
    std::string after{};
    static const RecordSpec<RenameEdit>& spec();
};

struct ReorderEdit {
    std::vector<Uuid> before{};
    std::vector<Uuid> after{};
    static const RecordSpec<ReorderEdit>& spec();
};

struct ConfigureEdit {
    Uuid target{};
    // Holds the same settings as `after`: hiding the sectors gives show_sectors true here and
    // false there, with the other three empty in both, so undoing it leaves those three alone.
    PageSettingsPatch before{};
    PageSettingsPatch after{};
    static const RecordSpec<ConfigureEdit>& spec();
};

struct PageEdit {
    using Alternatives = std::variant<SelectEdit, RenameEdit, ReorderEdit, ConfigureEdit>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

using PageEdits = kinds::List<TaggedEnum<PageEdit>>;

}  // namespace kelvanor::application::records::workspace
