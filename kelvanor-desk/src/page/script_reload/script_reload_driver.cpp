/*
 * Runs script reloads as passes made of small steps on the foreground, while the heavy work of a
 * step goes to a lane thread. A signal starts a pass; each step may yield a job, whose reply is
 * fed back into the slot before the next step. The job and reply channels each hold one entry, and
 * the driver waits for a reply before it sends another job. The pass ends when a step reports
 * Idle, or after a failed handover once nothing is running.
 */
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"

#include <chrono>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/ui_step_admission.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using Clock = std::chrono::steady_clock;

// Whether a step may run now: one a frame, and deferred work waits while the person interacts.
bool step_allowed(const ScriptReloadDriver& driver, const kui::App& app) {
    // Without a tracker there is nothing to pace against, so steps are allowed at any time.
    return !driver.tracker || ui_step_allowed(app, *driver.tracker, StepWork::background);
}

// A step taken again after its trace's job gave no result is counted apart.
void record_step_cost(const ScriptReloadDriver& driver, Clock::time_point started, bool retry) {
    if (driver.tracker)
        driver.tracker->record_step_cost(
            retry ? application::StepKind::retry : application::StepKind::preparation,
            Clock::now() - started);
}

// The lane took no job or dropped it: the pass stops once nothing is running.
void fail_without_outcome(const ScriptReloadDriver& driver, ReloadSlot& slot) {
    if (driver.tracker)
        driver.tracker->script_reload_failures.fetch_add(1);
    if (slot.running)
        slot.failed = true;
}

// Drops a slot left by the previous pass; its results are freed on a turn of their own.
void reset_slot(ReloadSlot& slot, kui::App& app) {
    // Moving the slot out hands its contents to drop_later; the assignment below then gives the
    // moved-from slot a defined, empty state.
    if (slot.running)
        drop_later(std::move(slot), app);
    slot = ReloadSlot{};
}

kui::Task<void> run_driver(ScriptReloadDriver& driver, kui::App& app) {
    ReloadSlot slot;
    // Ends when next() yields false, which is how closing the previous sender stops an older
    // driver.
    while (co_await driver.signals.next()) {
        reset_slot(slot, app);
        bool stop_requested = false;
        for (;;) {
            // Stays true after a normal step and when no step was allowed, so the loop gives the
            // foreground time in both cases.
            bool pause = true;
            if (step_allowed(driver, app)) {
                // Taken before the step, so the recorded cost covers the foreground work and not
                // the wait for the lane's reply.
                const Clock::time_point started = Clock::now();
                // The step right after a failed attempt counts as a retry.
                const bool retry = slot.running && slot.failed;
                ReloadStep step = script_reload_step(slot, app);
                // Leaves before the cost is recorded, so a step that found nothing to do isn't
                // counted.
                if (step.kind == ReloadStepKind::Idle) {
                    reset_slot(slot, app);
                    break;
                }
                record_step_cost(driver, started, retry);
                if (step.job) {
                    ScriptReloadJob job = std::move(*step.job);
                    if (driver.jobs.try_send(job)) {
                        auto replies = driver.replies;
                        // Waiting for the lane happens in the background; the coroutine is
                        // suspended meanwhile and the foreground stays free.
                        auto answer =
                            app.background().spawn([replies] { return replies->receive(); });
                        std::optional<ScriptReloadReply> reply = co_await answer;
                        if (reply) {
                            receive_reload_reply(slot, std::move(*reply), app);
                        } else {
                            // No reply means that the lane gave no answer for this job. The next
                            // step runs without a pause and sees the failure in the slot.
                            fail_without_outcome(driver, slot);
                            stop_requested = true;
                            pause = false;
                        }
                    } else {
                        // Its answer is not awaited: the work only runs to its end.
                        app.background().run([work = std::move(job.work)] {
                            if (work)
                                (void)work();
                        });
                        fail_without_outcome(driver, slot);
                        stop_requested = true;
                        pause = false;
                    }
                }
            }
            if (pause)
                co_await app.foreground().timer(script_reload_pause);
            // A requested stop waits until the running work is settled by further steps, instead
            // of dropping it halfway.
            if (stop_requested && !slot.running) {
                reset_slot(slot, app);
                break;
            }
        }
    }
}

// The lane reads the pages from the root view of the main window and installs upgrades there.
void list_pages_of(kui::WindowHandle main_window, ScriptReloads& reloads) {
    reloads.published_page = [main_window](
                                 kui::EntityId page,
                                 kui::App& app) -> std::optional<root::PublishedPageEntry> {
        // The root is looked up on each call, so a window that has closed gives no page instead of
        // a stale one.
        const auto shown = root::root_of_window(main_window, app);
        if (!shown)
            return std::nullopt;
        return shown->read(app).published_page(page, app);
    };
    reloads.install_page_upgrade = [main_window](kui::EntityId page,
                                                 std::shared_ptr<const PageForm> configuration,
                                                 kui::App& app) {
        (void)app.update_window(main_window, [&](kui::Window& window, kui::App& a) {
            // The update does nothing if the window has no root view any more; the upgrade is then
            // dropped.
            if (const auto shown = root::root_of_window(window, a))
                a.update(*shown, [&](root::Root& view, kui::Context<root::Root>& cx) {
                    view.install_page_upgrade(page, std::move(configuration), window, cx);
                });
        });
    };
}

}  // namespace

kui::Task<void> run_script_reload_driver(ScriptReloadDriver driver, kui::App& app) {
    // run_driver takes the driver by reference, so it is moved to the heap and shared with the
    // spawned closure. app is captured by reference too and must outlive the task.
    auto held = std::make_shared<ScriptReloadDriver>(std::move(driver));
    return app.foreground().spawn([held, &app]() { return run_driver(*held, app); });
}

// Connects a new signal, lane thread and driver, and replaces an earlier lane if there was one.
void start_script_reload_lane(kui::App& app) {
    ScriptReloads& reloads = script_reloads(app);
    auto [wake, signals] = ReloadSignal::make(app.foreground());
    // A request made before the lane existed is turned into a signal here. No one is waiting yet,
    // so it remains as the pending flag.
    if (reloads.pending)
        (void)wake.try_send();
    if (reloads.wake)
        reloads.wake->close();  // ends the previous driver
    reloads.wake = std::move(wake);
    if (const auto* selection = app.try_global<SelectedLapsEntity>())
        app.subscribe<SelectedLapsEvent>(
               selection->entity,
               [](const kui::Entity<SelectedLaps>&, SelectedLapsEvent event, kui::App& cx) {
                   // Events with the values 0 to 3 advance the selection generation, so reordering
                   // or inserting enumerators changes which ones count.
                   if (static_cast<std::uint8_t>(event) <= 3)
                       ++selection_generation(cx);
               })
            .detach();
    auto [jobs, job_receiver] = ScriptReloadJobs::make(1);
    auto [reply_sender, replies] = ScriptReloadReplies::make(1);
    std::shared_ptr<application::Responsiveness> tracker;
    // Without a bridge the tracker stays null: steps are then neither paced nor measured, and no
    // page callbacks are installed.
    if (const auto* bridge = app.try_global<ApplicationBridge>()) {
        tracker = bridge->responsiveness;
        script_reloads(app).capture = bridge->capture;
        list_pages_of(bridge->main_window, script_reloads(app));
    }
    script_reloads(app).diagnostics = tracker;
    // The lane thread takes the receiving end of the jobs and the sending end of the replies; the
    // driver below gets the opposite ends.
    start_script_reload_lane_thread(std::move(job_receiver), std::move(reply_sender));
    run_script_reload_driver(
        ScriptReloadDriver{
            .signals = std::move(signals),
            .jobs = std::move(jobs),
            .replies = std::make_shared<ScriptReloadReplies::Receiver>(std::move(replies)),
            .tracker = std::move(tracker),
        },
        app)
        .detach();
}

// Requests a reload when library scripts or script settings change. Each source is skipped if its
// global isn't set yet, so call this after both have been installed.
void request_script_reload_on_script_changes(kui::App& app) {
    if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
        app.subscribe<LibraryScriptsChanged>(
               registry->entity,
               [](const kui::Entity<MathChannelRegistry>&, const LibraryScriptsChanged&,
                  kui::App& cx) { request_script_reload(cx); })
            .detach();
    if (const auto* settings = app.try_global<ScriptSettingsEntity>())
        app.observe(settings->entity, [](const kui::Entity<ScriptSettingsStore>&,
                                         kui::App& cx) { request_script_reload(cx); })
            .detach();
}

}  // namespace kelvanor::desk
