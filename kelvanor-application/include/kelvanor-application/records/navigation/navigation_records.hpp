/*
 * Holds the navigation state as pages plus an optional active page, and records a step with both
 * of its ends. A step can therefore be turned round from its own record, without the state it was
 * taken in.
 */
#pragma once

// The navigation view of the workspace, its recorded steps, and the expand and collapse target.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"

namespace kelvanor::application::records::navigation {

struct Page {
    Uuid id{};
    std::optional<Uuid> expanded{};
    std::optional<std::vector<layout::LayoutItem>> items{};
    static const RecordSpec<Page>& spec();
};

struct State {
    std::uint64_t revision = 0;
    std::vector<Page> pages{};
    std::optional<Uuid> active_page{};
    static const RecordSpec<State>& spec();
};

struct ViewChange {
    Uuid page{};
    // Two pairs, this one and the active page's, each with its own none: a step from none to X,
    // turned round, goes from X to none.
    std::optional<Uuid> before{};
    std::optional<Uuid> after{};
    std::optional<Uuid> before_active{};
    std::optional<Uuid> after_active{};
    static const RecordSpec<ViewChange>& spec();
};

struct Target {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    static const RecordSpec<Target>& spec();
};

}  // namespace kelvanor::application::records::navigation
