#pragma once
// The application menu: five menus of action items, separators and the system's services menu,
// with the app-wide handlers of the window and application actions. The framework shows each
// item with the chord the keymap binds to its action, so the menu is handed over again whenever
// the shortcuts change.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui-framework/action.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

enum class MenuSystemRole : std::uint8_t { undo, redo, cut, copy, paste, select_all };

struct MenuSeparator {
    friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};
struct MenuServices {
    friend bool operator==(const MenuServices&, const MenuServices&) = default;
};
struct MenuAction {
    std::string label;
    std::shared_ptr<const kui::Action> action;
    std::optional<MenuSystemRole> role;
    friend bool operator==(const MenuAction& a, const MenuAction& b) {
        return a.label == b.label && a.action->equals(*b.action) && a.role == b.role;
    }
};
using MenuItem = std::variant<MenuSeparator, MenuServices, MenuAction>;

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    friend bool operator==(const Menu&, const Menu&) = default;
};

// The menu as the framework shows it: every action item beside the chord bound to it (the last
// binding of its action without a context, else its last binding at all), none when unbound.
struct InstalledApplicationMenu {
    std::vector<Menu> menus;
    std::vector<std::vector<std::optional<std::string>>> shown_chords;
};

// The five menus, newly built on every call.
std::vector<Menu> build_application_menu();
// Registers the handlers of the eight window and application actions, then hands the menu over.
// Once per app.
void install_application_menu(kui::App& app);
// Hands the menu over again with the current keymap; nothing before install_application_menu.
void refresh_application_menu(kui::App& app);

}  // namespace kelvanor::desk
