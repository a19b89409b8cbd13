/*
 * Carries page commands, the published pages and the record that lets a creation or removal be
 * applied in either direction. Create takes a settings patch, while EmptyPage keeps full settings,
 * so a page can be put back without working the patch out again.
 */
#pragma once

// Page creation and removal: the arguments, the published pages they check, and their history.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"

namespace kelvanor::application::records::pages {

struct EmptyPage {
    Uuid id{};
    std::string name{};
    workspace::PageSettings settings{};
    static const RecordSpec<EmptyPage>& spec();
};

struct PageChange {
    EmptyPage page{};
    bool insert = false;
    // Whole orders, so a page returns to its place: inserting C gives [A, B] before and [A, C, B]
    // after, and the exchanged change removes C again.
    std::vector<Uuid> before_order{};
    std::vector<Uuid> after_order{};
    std::optional<Uuid> before_active{};
    std::optional<Uuid> after_active{};
    static const RecordSpec<PageChange>& spec();
};

struct Page {
    Uuid id{};
    std::string name{};
    workspace::PageSettings settings{};
    std::uint64_t rows = 0;
    bool empty_configuration = false;
    static const RecordSpec<Page>& spec();
};

struct Workspace {
    std::uint64_t revision = 0;
    std::vector<Page> pages{};
    std::optional<Uuid> active_page{};
    static const RecordSpec<Workspace>& spec();
};

struct Remove {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    static const RecordSpec<Remove>& spec();
};

struct Create {
    std::uint64_t expected_revision = 0;
    std::string name{};
    workspace::PageSettingsPatch settings{};
    // Starts true, unlike the other flags here, so a Create built in code must clear it to leave
    // the selection alone.
    bool activate = true;
    static const RecordSpec<Create>& spec();
};

}  // namespace kelvanor::application::records::pages
