#pragma once
// The catalog of the program's windows that the assistant side sees as the "windows" area: each
// catalogued window with a random identity that lasts as long as the window stays catalogued,
// its role and title, bounds in logical desktop pixels, scale factor, activation and modal state
// (open dialogs, the top dialog's identity, an open sheet). Every change raises the revision by
// one and asks for one publication; a re-registration or modal report that changes nothing does
// neither. A publication shares the catalog's current map, which is replaced, never changed.
//
// A catalogued window's moves, resizes, scale and activation reach the catalog as the window
// reports them; dialogs and sheets are followed through each window's kit root.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t published_window_limit = 128;

inline constexpr std::string_view workspace_window_role = "workspace";
inline constexpr std::string_view workspace_window_title = "Kelvanor";
inline constexpr std::string_view scripts_window_role = "scripts";
inline constexpr std::string_view scripts_window_title = "Scripts";

struct CatalogView {
    application::Uuid id;
    std::array<float, 4> bounds{};  // x, y, width, height in logical pixels
    std::string_view role;
    std::string_view title;
    std::uint32_t dialogs = 0;
    float scale_factor = 1;
    std::optional<application::Uuid> top_dialog{};
    bool active = false;
    bool sheet_open = false;
};

using CatalogViews = std::map<std::uint64_t, CatalogView>;  // by window handle

struct WindowsCatalog {
    std::shared_ptr<std::atomic<std::uint64_t>> revision =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<const CatalogViews> views = std::make_shared<const CatalogViews>();
    std::map<application::Uuid, kui::WindowHandle> by_identity{};
};

// Creates the catalog with the main window in it ("workspace", "Kelvanor") and follows closing
// windows. Once per program, before the features that read the catalog are registered.
void install_windows_catalog(kui::App& app, kui::WindowHandle main_window);
// The area's publication recipe and its first publication; needs the catalog.
void add_windows_publication(kui::App& app, PublicationScheduler& scheduler);
// The live revision counter for the feature's reads; null before installation.
std::shared_ptr<const std::atomic<std::uint64_t>> windows_revision(const kui::App& app);

// Catalogues the window (or refreshes its entry) with its role and title, and follows its
// dialogs and sheet. Does nothing without a catalog.
void register_window_metadata(kui::App& app, std::string_view role, std::string_view title,
                              kui::WindowHandle window);
void report_window_modal_state(kui::App& app, kui::WindowHandle window,
                               std::optional<std::uint64_t> top_dialog_token, std::uint32_t dialogs,
                               bool sheet_open);
void forget_window(kui::App& app, kui::WindowHandle window);

std::optional<application::Uuid> window_identity(const kui::App& app, kui::WindowHandle window);
std::optional<application::Uuid> top_dialog_identity(const kui::App& app, kui::WindowHandle window,
                                                     std::uint64_t token);
std::optional<kui::WindowHandle> window_for_identity(const kui::App& app,
                                                     const application::Uuid& id);

// The published record: at most 128 views in identity order, with the full count.
application::Json windows_document(const CatalogViews& views, std::uint64_t revision);

}  // namespace kelvanor::desk
