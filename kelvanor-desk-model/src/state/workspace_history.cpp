/*
 * Keeps undo and redo steps, each a pair of workspace snapshots from before and after an edit. A
 * checkpoint marks a change as pending, and a timed commit waits for quiet, captures the workspace
 * and compares it with the current base to decide whether a step is added. Stepping restores one
 * side of an entry, moves the entry to the opposite list and asks for a new base, so that the
 * restore is not recorded as an edit. All of this state lives in the History global, which the
 * functions look up when called.
 */
#include "kelvanor-desk-model/state/workspace_history.hpp"

#include <fmt/format.h>

#include <unordered_map>

#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/traces/history_checkpoint.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk-model/util/log_error.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

spdlog::logger& log() {
    // The static holds the logger's shared pointer, which keeps the returned reference valid.
    static const auto logger = telemetry::module_logger(history_log_target);
    return *logger;
}

// The views commit the pending checkpoint when an edit of theirs ends; they reach the history
// through this hook, which lives as long as the history's global.
class HistoryCheckpoints final : public traces::WorkspaceHistoryCheckpoints {
  public:
    explicit HistoryCheckpoints(kui::App& app) : app_(app) {}
    void commit_pending_checkpoint() override { History::commit_pending_checkpoint(app_); }

  private:
    kui::App& app_;
};

bool pages_differ(const std::vector<HistoryPage>& a, const std::vector<HistoryPage>& b) {
    if (a.size() != b.size())
        return true;
    // Equal handles settle a page without reading its JSON; contents are compared only when the
    // handles differ. Two null pages count as equal, a null and a real one as different.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (!a[i] || !b[i] || *a[i] != *b[i]))
            return true;
    return false;
}

bool script_settings_differ(const ScriptSettingsSnapshot& a, const ScriptSettingsSnapshot& b) {
    if (a == b)
        return false;
    // The handles differ here, so at most one is null, and one null is enough to make a
    // difference.
    return !a || !b || *a != *b;
}

bool texts_differ(const std::shared_ptr<const std::string>& a,
                  const std::shared_ptr<const std::string>& b) {
    if (a == b)
        return false;
    return !a || !b || *a != *b;
}

void restore_lap_details(kui::App& app, const std::shared_ptr<const std::string>& kept) {
    // A snapshot that holds no text leaves the present lap details as they are.
    if (!kept)
        return;
    auto current = lap_details_text(*lap_details_preferences(app));
    // Text that already matches is not written again. When the present text cannot be had, the
    // kept one is restored anyway.
    if (current && *current == *kept)
        return;
    if (auto restored = restore_lap_details_text(app, *kept); !restored)
        log().warn(fmt::runtime(lap_details_not_restored_text), restored.error());
}

// A page whose record the base holds unchanged keeps the base's handle, so that neighbouring
// snapshots share what did not change.
void share_unchanged_pages(HistorySnapshot& snapshot, const HistorySnapshot& base) {
    // Every page of the base is tried, not just the one at the same place, so a page that was
    // moved still finds its earlier handle.
    for (HistoryPage& page : snapshot.pages)
        for (const HistoryPage& earlier : base.pages)
            if (earlier && page && earlier != page && *earlier == *page) {
                page = earlier;
                break;
            }
    if (!texts_differ(snapshot.lap_details, base.lap_details))
        snapshot.lap_details = base.lap_details;
}

// Each shared value is rewritten once, however many states hold it, so that they share its new
// form. The replaced values are held until the end, so that no new value takes the address of
// one already seen.
template <class T>
class SharedRewriter {
  public:
    using Shared = std::shared_ptr<const T>;
    using Rewrite = std::function<std::optional<T>(const T&)>;

    explicit SharedRewriter(const Rewrite& rewrite) : rewrite_(rewrite) {}

    void rewrite(Shared& value) {
        if (!value)
            return;
        // With ten states sharing one page, the first visit calls the rewrite and the other nine
        // take its result from here.
        if (const auto found = done_.find(value.get()); found != done_.end()) {
            value = found->second.second;
            return;
        }
        auto changed = rewrite_(*value);
        Shared result = changed ? std::make_shared<const T>(std::move(*changed)) : value;
        // A rewrite that returns nothing maps the value to itself, so its other holders skip the
        // call as well.
        done_.emplace(value.get(), std::pair{value, result});
        value = std::move(result);
    }

    // Values that were left unchanged are in the list too; dropping them there frees nothing while
    // a state still holds them.
    std::vector<Shared> replaced() && {
        std::vector<Shared> old;
        old.reserve(done_.size());
        for (auto& [address, forms] : done_)
            old.push_back(std::move(forms.first));
        return old;
    }

  private:
    // Held by reference, so the function passed in must outlive the rewriter.
    const Rewrite& rewrite_;
    std::unordered_map<const T*, std::pair<Shared, Shared>> done_;
};

// Every state the history holds: its base and both sides of each step.
template <class F>
void for_each_state(History& history, F&& visit) {
    // There is no base before the first commit or after a reset.
    if (history.current)
        visit(*history.current);
    for (auto* list : {&history.undo, &history.redo})
        for (HistoryEntry& entry : *list) {
            visit(entry.before);
            visit(entry.after);
        }
}

History* history_of(kui::App& app) {
    return app.has_global<History>() ? &app.global_mut<History>() : nullptr;
}

// The commit task: a tick every 400 ms until a tick finds the workspace quiet.
void schedule_commit(kui::App& app) {
    // The chain ends when commit_when_quiet returns true, which means `scheduled` has been cleared
    // or the history is gone. Until then the flag stays set and keeps checkpoint from starting a
    // second chain.
    app.foreground().post_after(history_quiet_time, [&app] {
        if (!History::commit_when_quiet(app))
            schedule_commit(app);
    });
}

// Each part is restored on its own: one that fails is logged and the others still follow.
void restore_settings(kui::App& app, const HistorySnapshot& side) {
    app.update(app.global<AppSettingsEntity>().entity,
               [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                   set_unit_set(settings, cx, side.unit_set);
               });
    if (auto set = set_vehicle_geometry(app, side.satellite_view); !set)
        log().warn(fmt::runtime(geometry_not_restored_text), set.error().message);
    if (const auto* store = app.try_global<ScriptSettingsEntity>()) {
        // A snapshot without script settings puts back default-constructed ones, so values set
        // since then do not stay.
        ScriptSettings values = side.script_settings ? *side.script_settings : ScriptSettings{};
        auto replaced = app.update(
            store->entity, [&](ScriptSettingsStore& s, kui::Context<ScriptSettingsStore>& cx) {
                return s.replace_values(std::move(values), cx);
            });
        if (!replaced)
            log().warn(fmt::runtime(script_settings_not_restored_text), replaced.error());
    }
    if (script_argument_units(app) != side.script_argument_units)
        replace_script_argument_units(app, side.script_argument_units);
    restore_lap_details(app, side.lap_details);
    if (const auto* cursor = app.try_global<CursorEntity>())
        app.update(cursor->entity, [&](CursorState& state, CursorContext& cx) {
            set_axis(state, cx, side.x_axis);
        });
}

void restore_pages(kui::App& app, const HistoryWindow& window, const HistorySnapshot& side) {
    if (!window.restore_pages)
        return;
    // The active page is handed over with the pages, although changing it alone makes no step.
    const HistoryPages pages{.pages = side.pages, .active = side.active_page};
    auto restored = app.update_window(window.main_window, [&](kui::Window& w, kui::App& a) {
        window.restore_pages(pages, w, a);
    });
    if (!restored)
        log_error_text(restored.error().message);
}

bool window_takes_step(kui::App& app, const HistoryWindow& window) {
    if (!window.takes_step)
        return true;
    auto taken = app.update_window(
        window.main_window, [&](kui::Window& w, kui::App& a) { return window.takes_step(w, a); });
    return taken.value_or(false);  // a window that has gone takes nothing
}

}  // namespace

// The active page is left out on purpose of the comparison: going from one page to another adds no
// undo step and does not empty the redo list.
bool snapshots_differ(const HistorySnapshot& before, const HistorySnapshot& after) {
    return pages_differ(before.pages, after.pages) ||
           before.satellite_view != after.satellite_view ||
           before.script_argument_units != after.script_argument_units ||
           script_settings_differ(before.script_settings, after.script_settings) ||
           texts_differ(before.lap_details, after.lap_details) || before.x_axis != after.x_axis ||
           before.unit_set != after.unit_set;
}

void History::install(kui::App& app, HistoryWindow window) {
    auto checkpoints = std::make_shared<HistoryCheckpoints>(app);
    // The traces side gets a weak pointer, and the owning one moves into the global below, so the
    // hook ends with the history.
    traces::set_workspace_history(app,
                                  std::weak_ptr<traces::WorkspaceHistoryCheckpoints>(checkpoints));
    History history;
    history.last_change = app.clock().now();
    history.window = std::move(window);
    history.checkpoints = std::move(checkpoints);
    app.set_global(std::move(history));
    // Must follow set_global, since checkpoint looks the history up there. With no base yet, the
    // commit that follows sets one and adds no step.
    checkpoint(app);
}

void History::checkpoint(kui::App& app) {
    auto* history = history_of(app);
    if (history == nullptr)
        return;
    history->pending = true;
    // Each further change restarts the quiet time. With changes at 0 and 300 ms, the tick at 400
    // finds only 100 ms of quiet and posts another; the one at 800 finds 500 ms and commits.
    history->last_change = app.clock().now();
    if (history->scheduled)
        return;
    history->scheduled = true;
    schedule_commit(app);
}

std::optional<HistorySnapshot> History::capture_snapshot(const kui::App& app) {
    const auto* history = app.try_global<History>();
    if (history == nullptr || !history->window.capture_pages)
        return std::nullopt;
    auto pages = history->window.capture_pages(app);
    if (!pages)
        return std::nullopt;  // the root view has gone
    auto lap_details = lap_details_text(*lap_details_preferences(app));
    // A snapshot is whole or not made: without the lap details the capture is given up with a
    // warning.
    if (!lap_details) {
        log().warn(fmt::runtime(lap_details_not_recorded_text), lap_details.error().message);
        return std::nullopt;
    }
    const AppSettings& settings = read_app_settings(app);
    const auto* cursor = app.try_global<CursorEntity>();
    return HistorySnapshot{
        .pages = std::move(pages->pages),
        .active_page = pages->active,
        .satellite_view = settings.satellite_view,
        .script_argument_units = script_argument_units(app),
        .script_settings = script_settings_snapshot(app),
        .lap_details = std::make_shared<const std::string>(std::move(*lap_details)),
        .x_axis = cursor ? cursor->entity.read(app).axis : CursorAxis::track_distance,
        .unit_set = settings.unit_set,
    };
}

void History::commit_pending_checkpoint(kui::App& app) {
    auto* history = history_of(app);
    // Clearing the flag here makes a second call without a new checkpoint do nothing.
    if (history == nullptr || !std::exchange(history->pending, false))
        return;
    auto snapshot = capture_snapshot(app);
    // The base and the rebase flag are still untouched, so the next successful commit compares
    // against the same base and takes in this change too.
    if (!snapshot)
        return;
    const bool rebase = std::exchange(history->rebase, false);
    std::optional<HistorySnapshot> base = std::exchange(history->current, std::nullopt);
    // The first snapshot, one taken after a step or reset, and one equal to the base replace the
    // base without adding a step, and they leave the redo list alone.
    if (!base || rebase || !snapshots_differ(*base, *snapshot)) {
        if (base)
            share_unchanged_pages(*snapshot, *base);
        // Stored even when nothing differs, because the active page may have changed.
        history->current = std::move(snapshot);
        drop_in_background(std::move(base), app);
        return;
    }
    share_unchanged_pages(*snapshot, *base);
    // A new edit starts from the present state, so the steps that were undone before it no longer
    // follow on.
    drop_in_background(std::exchange(history->redo, {}), app);
    // The same snapshot becomes the base below, so the next step's `before` matches this step's
    // `after`.
    history->undo.push_back({.before = std::move(*base), .after = *snapshot});
    if (history->undo.size() > history_step_limit) {
        // The oldest step goes first. Its contents are moved out so that they are freed in the
        // background, and the erase removes just the emptied entry.
        drop_in_background(std::move(history->undo.front()), app);
        history->undo.erase(history->undo.begin());
    }
    history->current = std::move(snapshot);
}

bool History::commit_when_quiet(kui::App& app) {
    auto* history = history_of(app);
    if (history == nullptr)
        return true;
    const bool quiet = app.clock().now() - history->last_change >= history_quiet_time;
    // While the pointer is held down nothing is committed here, so a drag with pauses in it does
    // not break into several steps.
    if (history->pending && (history->pointer_down || !quiet))
        return false;
    commit_pending_checkpoint(app);
    // Looked up again because the commit calls the window's capture function, which may change the
    // global.
    if (auto* still = history_of(app))
        still->scheduled = false;
    return true;
}

void History::rewrite_pages(kui::App& app, const HistoryPageRewrite& rewrite) {
    auto* history = history_of(app);
    if (history == nullptr)
        return;
    SharedRewriter<application::Json> rewriter(rewrite);
    // The base is rewritten along with the steps. Left in the old form, it would differ from pages
    // captured in the new form, and the next commit would record an edit nobody made.
    for_each_state(*history, [&](HistorySnapshot& state) {
        for (HistoryPage& page : state.pages)
            rewriter.rewrite(page);
    });
    drop_in_background(std::move(rewriter).replaced(), app);
}

void History::rewrite_lap_details(kui::App& app, const HistoryTextRewrite& rewrite) {
    auto* history = history_of(app);
    if (history == nullptr)
        return;
    SharedRewriter<std::string> rewriter(rewrite);
    // States without lap details are passed over by the rewriter.
    for_each_state(*history, [&](HistorySnapshot& state) { rewriter.rewrite(state.lap_details); });
    drop_in_background(std::move(rewriter).replaced(), app);
}

void History::reset(kui::App& app) {
    auto* history = history_of(app);
    if (history == nullptr)
        return;
    // The window and its hook stay installed; only the recorded states go, and the checkpoint
    // below brings a fresh base.
    drop_in_background(std::exchange(history->undo, {}), app);
    drop_in_background(std::exchange(history->redo, {}), app);
    drop_in_background(std::exchange(history->current, std::nullopt), app);
    history->rebase = true;
    checkpoint(app);
}

void History::step(kui::App& app, HistoryDirection direction, kui::WindowHandle from) {
    if (!installed(app))
        return;
    // An edit still waiting for quiet becomes a step first, so that stepping backward undoes that
    // edit. It also empties the redo list, so a forward step then finds nothing.
    commit_pending_checkpoint(app);
    const bool backward = direction == HistoryDirection::backward;
    auto* history = history_of(app);
    auto& list = backward ? history->undo : history->redo;
    if (list.empty() || from != history->window.main_window)
        return;
    const HistoryWindow window = history->window;  // the restore below may change the global
    // Asked before anything is taken from the list, so a refusal leaves the history as it was.
    if (!window_takes_step(app, window))
        return;
    // Taken out before the restore, so that `side` points into this local entry and not into a
    // list that may change meanwhile.
    HistoryEntry entry = std::move(list.back());
    list.pop_back();
    const HistorySnapshot& side = backward ? entry.before : entry.after;
    restore_settings(app, side);
    restore_pages(app, window, side);
    // The state is captured afresh instead of reusing `side`, because parts of the restore may
    // have failed.
    auto now = capture_snapshot(app);
    history = history_of(app);
    auto& other = backward ? history->redo : history->undo;
    // The whole entry changes lists: after an undo restored its `before`, a redo finds the same
    // entry and restores its `after`.
    other.push_back(std::move(entry));
    drop_in_background(std::exchange(history->current, std::move(now)), app);
    // What the views still settle after the restore goes into the new base, so it neither adds a
    // step nor empties the redo list.
    history->rebase = true;
    checkpoint(app);
}

void History::set_pointer_down(kui::App& app, bool down) {
    // Releasing the pointer commits nothing by itself; a pending change waits for a later tick of
    // the commit task.
    if (auto* history = history_of(app); history && history->pointer_down != down)
        history->pointer_down = down;
}

bool History::installed(const kui::App& app) {
    return app.try_global<History>() != nullptr;
}

}  // namespace kelvanor::desk
