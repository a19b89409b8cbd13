#pragma once
// What the root view is given of the views it places but does not own: the files panel in the
// files column (and how an outing that loaded joins it), and the pages in the page area, which
// the root view knows only through their saved records. The main window fills these in from the
// real views; tests give small stand-ins.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"
#include "kelvanor-desk/components/panel_section.hpp"
#include "kelvanor-desk/root/loaded_outing_record.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::root {

using application::Json;

// Receives the record whose channels the user configured, or none when the dialog ended
// without a configuration (its failure is shown already).
using ChannelsConfigured = std::function<void(std::optional<LoadedOutingRecord>, kui::App&)>;

struct FilesPanelLink {
    // Drawn in the files column; an empty view leaves the column empty.
    kui::AnyView view;
    // Creates the outings' entries in the files panel, with the track that is loaded now; they
    // join the panel in the order given, however long each one's laps take to detect.
    std::function<void(std::vector<LoadedOutingRecord>, kui::Window&, kui::App&)> add_outings;
    // Whether the file's channels must be configured before it joins (none: never).
    std::function<bool(const telemetry::TelemetryFile&)> needs_channel_configuration;
    // Asks the user for the record's channel configuration and answers `then` once.
    std::function<void(LoadedOutingRecord, ChannelsConfigured then, kui::Window&, kui::App&)>
        configure_channels;
    // For the collapsed files strip: whether the panel has a lap to show details for, opening
    // its lap details, and its tool groups in their compact form, every id under `prefix`.
    std::function<bool(const kui::App&)> has_lap_details{};
    std::function<void(kui::Window&, kui::App&)> open_lap_details{};
    std::function<std::vector<PanelSection>(std::string_view prefix, kui::Window&, kui::App&)>
        compact_toolbar{};
};

// Receives a page name the user typed into a tab and confirmed.
using RenameCommit = std::function<void(std::string name, kui::Window&, kui::App&)>;

// How a page's tab is drawn: the active page's tab, and a tab the pointer is over or that holds
// the keyboard focus.
struct TabLook {
    bool active = false;
    bool highlighted = false;
};

// A page is a view built from its saved page record (a JSON object with at least "id" and
// "name") and written back to one; undo restores pages from these records.
struct PageLink {
    std::function<kui::AnyView(const Json& record, kui::Window&, kui::App&)> build;
    std::function<Json(const kui::AnyView& page, const kui::App&)> record;
    // The same record shared, unchangeable, with whoever keeps it between saves (optional).
    std::function<std::shared_ptr<const PageForm>(const kui::AnyView& page, const kui::App&)>
        shared_record;
    std::function<std::string(const kui::AnyView& page, const kui::App&)> name;
    std::function<void(const kui::AnyView& page, std::string name, kui::App&)> rename;
    // Rewrites the page from a record in place, so that the plots and widgets it keeps keep
    // their views and the page its selection (optional: without it a changed page is built anew).
    std::function<void(const kui::AnyView& page, const Json& record, kui::App&)> apply;
    // The page draws its own tab label: its name, or its name editor while the user renames it.
    // A name the user confirms goes to `commit`, so that the rename joins the page list's history.
    std::function<kui::AnyElement(const kui::AnyView& page, TabLook look, RenameCommit commit,
                                  kui::Window&, kui::App&)>
        tab_label;
    // The record of a new empty page.
    std::function<Json(std::string name)> empty_page;
    // The record of a new page of the built-in "Basic Telemetry" document.
    std::function<Json()> basic_telemetry_page;
    // The page's published summary (its id, name, rows, settings, layout items, ...).
    std::function<application::records::workspace::PublishedPage(const kui::AnyView& page,
                                                                 const kui::App&)>
        summary;
    // Applies the settings that the patch holds; false when none differed.
    std::function<bool(const kui::AnyView& page,
                       const application::records::workspace::PageSettingsPatch& patch, kui::App&)>
        configure;
    // Asks the page to export itself to a page file the user chooses.
    std::function<void(const kui::AnyView& page, kui::Window&, kui::App&)> export_page;
    // The focus handle the page's view tracks (none: the pages rest on the root's own focus).
    std::function<std::optional<kui::FocusHandle>(const kui::AnyView& page, const kui::App&)>
        focus_handle;
    // Stops the loads of the page's traces once it has left the page list (optional).
    std::function<void(const kui::AnyView& page, kui::App&)> stop_trace_loads;
};

// A page list as saved records, with the active index: what a workspace starts with, and what
// undo and redo restore.
struct LayoutRecord {
    std::vector<Json> pages;
    std::size_t active = 0;
    friend bool operator==(const LayoutRecord&, const LayoutRecord&) = default;
};

struct RootNeighbours {
    FilesPanelLink files_panel;
    PageLink pages;
    // The saved pages of the active workspace; the active index is limited to the last page.
    LayoutRecord initial_layout;
};

}  // namespace kelvanor::desk::root
