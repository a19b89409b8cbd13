#pragma once
// The main window's root view: the workspace's pages in tab order with the active page and the
// layout revision that every structural change raises by one, the files panel it places in the
// files column, and the one door through which files enter the window: dialogs, drops on the
// window and launches all end in open_paths, which dispatches each path by its kind. Telemetry
// files load in parallel on the background executor and join the files panel after the track
// check; every failure is one error notification with the reader's text.
//
// UI thread only. Tasks reach the root view through weak handles, so a released root view or a
// closed window ends them quietly.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "kelvanor-desk-model/state/page_tokens.hpp"
#include "kelvanor-desk/plot/hover_layer.hpp"
#include "kelvanor-desk/root/file_origin.hpp"
#include "kelvanor-desk/root/layout_state.hpp"
#include "kelvanor-desk/root/pending_entries.hpp"
#include "kelvanor-desk/root/published_page_entry.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"
#include "kelvanor-desk/root/workspace_summary.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/small_vector.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {
struct TelemetryPage;
}

namespace kelvanor::desk::root {

inline constexpr std::chrono::milliseconds frame_rate_refresh_interval{500};
inline constexpr std::string_view root_element_id = "root";
inline constexpr std::string_view add_page_element_id = "add-page";
inline constexpr std::string_view new_page_name = "New Page";
inline constexpr std::uint32_t workspace_contract_version = 1;
inline constexpr std::string_view workspace_skill_version = "1.4.0";

struct PageEntry {
    application::Uuid id;
    kui::AnyView view;
    std::uint64_t sequence = 0;
    // Held while the page is listed: lookups by identity accept the page's objects only then.
    PageToken token{};
    // The page as the root last read it, each replaced whole and never changed: its summary
    // (with the plot or widget it singles out) and its saved form, which work off the UI thread
    // reads while the page goes on changing.
    std::shared_ptr<const application::records::workspace::PublishedPage> page_snapshot{};
    std::shared_ptr<const PageForm> gated_data{};
};

// What the walk of the pages' library scripts is handed: each page's saved form in tab order,
// the active page and the layout revision they stand at.
struct PagesForPublication {
    std::vector<std::shared_ptr<const PageForm>> pages;
    std::size_t active_page = 0;
    std::uint64_t layout_revision = 0;
};

// One structural edit of the page list, undone by applying `before` and redone by `after`.
struct PageListEdit {
    LayoutRecord before;
    LayoutRecord after;
};

class Root {
  public:
    static kui::Entity<Root> make(RootNeighbours neighbours, kui::Window& window, kui::App& app);

    // ---- pages ----
    const std::vector<PageEntry>& pages() const { return pages_; }
    std::size_t active_page() const { return active_page_; }
    bool has_active_page() const { return active_page_ < pages_.size(); }
    // The keyboard rests on the pages (the active page's view, or the root itself): no text
    // field, tab or dialog of the window holds it.
    bool page_has_focus(const kui::Window& window, const kui::App& app) const;
    // Gives the keyboard to the active page's view, away from a field or tab that held it; the
    // root keeps it while no page is active. While a dialog or sheet is open the keyboard stays
    // there, and the page takes it when they close.
    void focus_active_page(kui::Window& window, kui::App& app) const;
    // Rises with every change of the page list and every change a listed page tells of.
    std::uint64_t layout_revision() const { return layout_revision_; }
    // The layout revision less the changes that only singled out another plot or widget or
    // showed another page: the pages' library scripts are walked again only when this moves.
    std::uint64_t walked_layout_revision() const { return layout_revision_ - target_moves_; }
    // The files panel the window shows beside its pages.
    const FilesPanelLink& files_panel() const { return files_panel_; }
    // Builds the page from its record (under a fresh id when a listed page has its id) and
    // appends it; the active page and the revision stay as they are, for the caller to set.
    std::size_t add_page(Json record, kui::Window& window, kui::Context<Root>& cx);
    // Every committed change of the page list ends here: the revision rises by one.
    std::uint64_t layout_changed(kui::Window& window, kui::Context<Root>& cx);
    // Shows the listed page at `index` for a command of the assistant's view, which keeps its own
    // undo: the page takes the keyboard and the revision rises, but the workspace is neither saved
    // nor given a step of its history, and a video full screen stays so. The page already shown
    // changes nothing.
    void show_page_for_view(std::size_t index, kui::Window& window, kui::Context<Root>& cx);
    std::optional<std::size_t> index_of_sequence(std::uint64_t sequence) const;
    std::string page_name(const PageEntry& entry, const kui::App& app) const;
    LayoutRecord record_layout(const kui::App& app) const;
    // The pages' records in tab order, shared: a page that keeps its record between saves
    // hands it over without a copy.
    std::vector<std::shared_ptr<const PageForm>> shared_page_records(const kui::App& app) const;
    // Each page's summary in tab order (a page without a summary of its own gives its id and
    // name) and the active page.
    WorkspaceSummary workspace_summary(const kui::App& app) const;
    // The listed page of entity `page` with its published handles; none when it is not listed.
    // Its summary handle stays the same while the page's summary reads the same.
    std::optional<PublishedPageEntry> published_page(kui::EntityId page, const kui::App& app) const;
    // A page's channel was recomputed in the background and adopted: its entry takes the saved
    // form patched with the new channel and reads the page's summary afresh; the change is then
    // committed as every layout change is (the revision rises, the workspace is saved and the
    // window shows the page as it now stands). A page no longer listed is left alone.
    void install_page_upgrade(kui::EntityId page, std::shared_ptr<const PageForm> configuration,
                              kui::Window& window, kui::Context<Root>& cx);
    // A listed page changed: its entry reads only the page's summary again when the page singled
    // out another plot or widget (or none), else its summary and its saved form; either way the
    // layout revision rises. False when the page is not listed: then only a new singled-out item
    // raises the revision and notifies, any other change leaves the root view alone.
    bool on_page_changed(kui::EntityId page, bool target_changed, kui::Context<Root>& cx);
    void refresh_page_target(kui::EntityId page, kui::App& app);
    void rebuild_page_entry(kui::EntityId page, kui::App& app);
    // The entries' saved forms as they stand, shared: copying them is all the UI thread does.
    PagesForPublication snapshot_for_publication() const;

    // ---- page list operations from the tabs, each undoable ----
    void select_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx);
    // The last page is never removed.
    void remove_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx);
    // The copy, with fresh identities, goes right after the page and becomes active.
    void duplicate_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx);
    void add_page_and_select(Json record, kui::Window& window, kui::Context<Root>& cx);
    // Asks the page to export itself to a page file; changes nothing in the list.
    void export_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx);
    // "Empty Page": a new page without rows, added and selected.
    void add_empty_page(kui::Window& window, kui::Context<Root>& cx);
    // "Basic Telemetry" of the preconfigured pages: a new page of that document, added and
    // selected; choosing it again adds another.
    void add_basic_telemetry_page(kui::Window& window, kui::Context<Root>& cx);
    // Removes the active page, when one is active (and it is not the last).
    void remove_active_page(kui::Window& window, kui::Context<Root>& cx);
    void rename_page(std::uint64_t sequence, std::string name, kui::Window& window,
                     kui::Context<Root>& cx);
    // The names, settings, order and selection of the pages as an assistant's page command left
    // them, as one undoable edit. Pages the state does not list keep their place after the
    // listed ones.
    void apply_page_states(const application::records::workspace::WorkspaceState& state,
                           kui::Window& window, kui::Context<Root>& cx);
    // Replaces every page with the layout's pages, their identities made unique.
    void replace_layout(LayoutRecord layout, kui::Window& window, kui::Context<Root>& cx);
    // Restores a recorded page list: a listed page whose record is unchanged is kept as it is;
    // a page built beforehand for its identity joins the list as it is; a listed page whose
    // record changed takes the record in place; any other is built from its record.
    void apply_recorded_layout(const LayoutRecord& layout, kui::Window& window,
                               kui::Context<Root>& cx,
                               const std::map<application::Uuid, kui::AnyView>& prepared = {});
    // The same restoring of the page list without committing it: the caller ends the change
    // with `layout_changed`.
    void replace_recorded_pages(const LayoutRecord& layout, kui::Window& window,
                                kui::Context<Root>& cx,
                                const std::map<application::Uuid, kui::AnyView>& prepared);
    // The page list's own history, for a root view without the workspace history; once that is
    // installed, it takes every change (the list's with the rest) and these step nothing.
    bool undo(kui::Window& window, kui::Context<Root>& cx);
    bool redo(kui::Window& window, kui::Context<Root>& cx);
    std::size_t undo_depth() const { return undo_stack_.size(); }
    // Another workspace's pages came in: the page edits made before are no longer undone.
    void forget_edits(kui::App& app);
    // A page that leaves the list is let go once the command that took it off has ended, not in
    // the middle of it: these are the identities of the pages let go last, in the order they
    // left.
    const std::vector<application::Uuid>& released_page_ids() const { return released_page_ids_; }

    // ---- opening files ----
    // Dropped or launched paths, in their order: each non-telemetry path is dispatched at once,
    // then the telemetry files load together as one batch.
    void open_paths(const std::vector<std::filesystem::path>& paths, kui::Window& window,
                    kui::Context<Root>& cx);
    // One path, dispatched by its kind; a kind none of the loaders reads is ignored.
    void open_path(const std::filesystem::path& path, kui::Window& window, FileOrigin origin,
                   kui::Context<Root>& cx);
    // Starts one background batch for the paths; an empty list does nothing.
    void load_data_files(const std::vector<std::filesystem::path>& paths, kui::Window& window,
                         FileOrigin origin, kui::Context<Root>& cx);
    // The outings of one finished batch, in request order. Their channel configurations are
    // settled first, one dialog at a time in order (an outing whose dialog is closed drops out);
    // then, without a loaded track they wait in "No track loaded"; those far from the loaded
    // track wait in "Data doesn't match track"; the others join the files panel in order.
    void add_loaded_outings(std::deque<LoadedOutingRecord> outings, kui::Window& window,
                            kui::Context<Root>& cx);
    // The Load Data dialog: the chosen files load as one batch, in the dialog's order.
    void open_data_file_dialog(kui::Window& window, kui::Context<Root>& cx);
    // The Load Track dialog: the chosen track is loaded.
    void open_track_file_dialog(kui::Window& window, kui::Context<Root>& cx);
    // The Import Page dialog: the chosen page files are imported one after the other; a file that
    // fails shows its notification and the next one is still imported.
    void open_page_file_dialog(kui::Window& window, kui::Context<Root>& cx);
    // Joins the outings to the files panel with the track loaded now, in order.
    void add_to_files_panel(std::vector<LoadedOutingRecord> outings, kui::Window& window,
                            kui::App& app) const;
    // Reads a track file in the background and makes it the current track; a failure is one
    // notification "Failed to load track: {error}". Completes when either has happened.
    static kui::Task<void> load_track(std::filesystem::path path, FileOrigin origin,
                                      kui::WeakEntity<Root> root, kui::WindowHandle window,
                                      kui::App& app);

    // Reads a page file in the background and appends its pages with fresh identities, the last
    // one active; a file that cannot be read or parsed is one notification with its message.
    static kui::Task<void> import_page_file(std::filesystem::path path, kui::WeakEntity<Root> root,
                                            kui::WindowHandle window, kui::App& app);
    // Reads a layout file in the background and asks before it replaces every page.
    static kui::Task<void> load_layout_file(std::filesystem::path path, kui::WeakEntity<Root> root,
                                            kui::WindowHandle window, kui::App& app);
    // Appends imported page records as one undoable edit, the last one active.
    void add_imported_pages(std::vector<Json> pages, kui::Window& window, kui::Context<Root>& cx);

    // ---- drawing ----
    float frames_per_second() const { return frames_per_second_; }
    const std::deque<kui::Instant>& frame_instants() const { return *frame_instants_; }
    // Forgets the frames drawn more than a second ago; the readout is the number left. True when
    // the readout changed.
    bool refresh_frames_per_second(kui::Instant now);
    // Draws the window for the refresh loop's tick at `now`. A window with nothing else to draw
    // repaints only the readout's box, and only when its text changed: a tick that would paint
    // the text already shown changes no pixel, so it counts as the frame it stands for and
    // nothing is drawn. An idle window thus draws nothing and still shows the loop's own rate.
    void redraw_readout(kui::Window& window, kui::Instant now);
    // The outer layout state, kept across restarts (none without the program's storage).
    const std::optional<kui::Entity<LayoutState>>& layout_state() const { return layout_state_; }
    // Draws the row controls of the active page's plots over the window's body.
    const kui::Entity<HoverLayer>& hover_layer() const { return *hover_layer_; }
    kui::AnyElement render(kui::Window& window, kui::Context<Root>& cx);

    // ---- the cloud browser ----
    // Whether the cloud browser's sheet is shown; its lists live on while it is closed.
    bool cloud_browser_open() const { return cloud_browser_open_; }
    void set_cloud_browser_open(bool open, kui::Context<Root>& cx);

    // Keeps a task of this view alive until it ends or the view is released.
    void hold_task(kui::Task<void> task);

    // ---- drag hover ----
    // A drag usually carries one or two files: the list rebuilt at every movement keeps them in
    // itself.
    using DragHoverPaths = kui::SmallVector<std::filesystem::path, 2>;
    // The paths of an external drag over the window, in their dragged order; none when no drag
    // has moved inside the window in the last 100 ms.
    const std::optional<DragHoverPaths>& drag_hover_paths() const { return drag_hover_paths_; }
    // Which drop highlights the dragged paths light up: the files column for telemetry files,
    // the page for layout and page files, the whole window for track and workspace files.
    struct DropHighlights {
        bool telemetry = false;
        bool layout_or_page = false;
        bool track_or_workspace = false;
        friend bool operator==(const DropHighlights&, const DropHighlights&) = default;
    };
    DropHighlights drop_highlights() const {
        return drag_hover_paths_ ? drop_highlights_ : DropHighlights{};
    }
    // A drag of external paths moved to `position` (window coordinates): inside the window's
    // content the paths are kept and forgotten 100 ms after the last such movement; outside they
    // are forgotten at once.
    void on_drag_move(const std::vector<std::string>& paths, kui::Point position,
                      kui::Window& window, kui::Context<Root>& cx);

  private:
    Root(RootNeighbours neighbours, kui::FocusHandle focus);
    // Opens the channel configuration of `record`; once it ends, the batch goes on with the
    // outings settled before it, the configured one and the rest, in that order.
    void configure_then_continue(std::vector<LoadedOutingRecord> settled, LoadedOutingRecord record,
                                 std::deque<LoadedOutingRecord> rest, kui::Window& window,
                                 kui::Context<Root>& cx);
    void check_track_and_add(std::vector<LoadedOutingRecord> outings, kui::Window& window,
                             kui::Context<Root>& cx);
    std::optional<kui::FocusHandle> active_page_focus(const kui::App& app) const;
    // False when no dialog or sheet is open; otherwise `page` becomes the focus they give back.
    static bool hand_page_focus_past_modal(const kui::FocusHandle& page, kui::Window& window,
                                           kui::App& app);
    std::optional<kui::EntityId> active_view_id() const;
    PageEntry* entry_of_page(kui::EntityId page);
    // Reads the entry's summary and saved form afresh.
    void read_entry(PageEntry& entry, kui::App& app);
    // Moves the taken entry of the record's page back into the list, rewritten in place when its
    // record changed; false when none is taken or the page is to be replaced or built anew.
    bool reuse_recorded_entry(const Json& record, std::vector<PageEntry>& taken, bool replaced,
                              kui::App& app);
    std::shared_ptr<const application::records::workspace::PublishedPage> read_page_snapshot(
        const PageEntry& entry, const kui::App& app) const;
    // The entry left the list: its token goes at once (lookups no longer find the page), its
    // snapshots are freed on a background thread, and the page waits for the root's next update.
    void retire_entry(PageEntry entry, kui::Context<Root>& cx);
    // Lets go of the pages that left the list since the last release.
    void release_retired_pages();
    // Runs a page list change and keeps its undo record when it changed the list. A change that
    // leaves the shown page in place leaves the keyboard too, unless `refocus` asks for it.
    void record_edit(kui::Window& window, kui::Context<Root>& cx,
                     const std::function<bool()>& change, bool refocus = false);
    void record_frame(kui::Instant now);
    void on_paths_dropped(const std::vector<std::string>& paths, kui::Window& window,
                          kui::Context<Root>& cx);
    kui::AnyElement render_title_bar(kui::Window& window, kui::Context<Root>& cx) const;
    kui::AnyElement tab_label(const PageEntry& entry, TabLook look, kui::Window& window,
                              kui::Context<Root>& cx) const;
    // The active page between the files column and its side column.
    kui::AnyElement render_body(kui::Window& window, kui::Context<Root>& cx) const;
    kui::AnyElement files_column(float width_px, kui::App& app) const;
    kui::AnyElement collapsed_files_strip(std::uint64_t sequence,
                                          const kui::Entity<TelemetryPage>& page,
                                          kui::Window& window, kui::App& app) const;
    kui::AnyElement page_area(kui::App& app) const;
    // The page's side column with the videos when they are shown here, else the bar that stands
    // for hidden videos above the column's rows.
    kui::AnyElement side_column(std::uint64_t sequence, bool videos_here, bool videos_bar,
                                kui::Window& window, kui::Context<Root>& cx) const;

    std::vector<PageEntry> pages_;
    std::size_t active_page_ = 0;
    std::uint64_t next_page_sequence_ = 0;
    std::uint64_t layout_revision_ = 0;
    // How many of the layout revisions only moved a page's singled-out plot or widget, or only
    // showed another page.
    std::uint64_t target_moves_ = 0;
    // Shared with the readout's own repaints, which count as frames too.
    std::shared_ptr<std::deque<kui::Instant>> frame_instants_ =
        std::make_shared<std::deque<kui::Instant>>();
    float frames_per_second_ = 0.0F;
    // The readout's text as last painted, by a whole frame or by the box alone.
    std::shared_ptr<std::string> shown_readout_ = std::make_shared<std::string>();
    kui::FocusHandle focus_;
    // Whether the last frame saw fullscreen video: its start takes the focus once.
    bool fullscreen_focus_ = false;
    FilesPanelLink files_panel_;
    PageLink pages_link_;
    // The summary handle each listed page last published, by page entity.
    mutable std::map<kui::EntityId,
                     std::shared_ptr<const application::records::workspace::PublishedPage>>
        published_summaries_;
    std::vector<PendingRootEntry> pending_entries_;
    std::vector<application::Uuid> released_page_ids_;
    std::vector<PageListEdit> undo_stack_;
    std::vector<PageListEdit> redo_stack_;
    std::optional<kui::Entity<LayoutState>> layout_state_;
    std::optional<kui::Entity<HoverLayer>> hover_layer_;  // made with the root view
    kui::Task<void> refresh_task_;
    std::vector<kui::Task<void>> tasks_;
    std::optional<DragHoverPaths> drag_hover_paths_;
    DropHighlights drop_highlights_;    // of the paths last dragged
    kui::Task<void> hover_clear_task_;  // replacing it cancels the pending clear
    bool cloud_browser_open_ = false;
};

// An element over its whole parent, filled with the drop colour while `shown`; it takes no
// drop itself.
kui::Div drop_highlight(bool shown, kui::App& app);

// The root view of a window, once Root::make has made one for it.
std::optional<kui::Entity<Root>> root_of_window(const kui::Window& window, const kui::App& app);
std::optional<kui::Entity<Root>> root_of_window(kui::WindowHandle window, const kui::App& app);

}  // namespace kelvanor::desk::root
