#pragma once

// The published workspace as the page commands read it back.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"

namespace kelvanor::application::records::workspace {

struct PageState {
    Uuid id{};
    std::string name{};
    std::uint64_t rows = 0;
    PageSettings settings{};
    static const RecordSpec<PageState>& spec();
};

// One page as the published workspace shows it in full: its rows, layout items, the
// configurations of its items and its expanded item. Only the keys here are read back.
struct PublishedPage {
    Uuid id{};
    std::string name{};
    std::uint64_t rows = 0;
    PageSettings settings{};
    std::optional<std::vector<layout::LayoutItem>> items{};  // null beyond the layout limits
    std::vector<Json> configurations{};
    bool empty_configuration = false;
    std::optional<Uuid> expanded{};
    std::optional<layout::LayoutColumn> column{};  // left out without a side column
    static const RecordSpec<PublishedPage>& spec();
    friend bool operator==(const PublishedPage&, const PublishedPage&) = default;
};

struct WorkspaceState {
    std::uint64_t revision = 0;
    std::vector<PageState> pages{};
    std::optional<Uuid> active_page{};
    static const RecordSpec<WorkspaceState>& spec();
};

struct Empty {
    static const RecordSpec<Empty>& spec();
};

}  // namespace kelvanor::application::records::workspace
