/*
 * Drives a prepared context change to its end: one step a turn, then validation, commit and the
 * gradual release of the former states. A failed step or validation reports its error through done
 * and commits nothing.
 */
#include "kelvanor-desk-model/traces/reload/context_change_driver.hpp"

#include <memory>
#include <utility>

namespace kelvanor::desk::traces {

namespace {

// The next turn of the UI thread's loop.
auto next_turn(kui::App& app) {
    return app.foreground().timer(kui::Duration::zero());
}

// preparation and done are used by reference across the awaits, so both must outlive the task.
kui::Task<void> run_change(ChannelContextPreparation& preparation, const ContextChangeDone& done,
                           kui::App& app) {
    const auto finish = [&](std::expected<void, ApplicationError> outcome) {
        if (done)
            done(std::move(outcome), app);
    };
    for (;;) {
        auto complete = preparation.step(app);
        if (!complete) {
            finish(std::unexpected(complete.error()));
            co_return;
        }
        if (*complete)
            break;
        co_await next_turn(app);
    }
    if (auto valid = preparation.validate(app); !valid) {
        finish(std::unexpected(valid.error()));
        co_return;
    }
    // No await stands between validate and commit, so no other turn of this thread can alter a
    // trace in between.
    ReloadBatch& batch = preparation.batch();
    batch.commit(true, app);
    finish({});
    // done has been told by now; the clearing up is spread over later turns, one release step in
    // each.
    while (!batch.released()) {
        co_await next_turn(app);
        batch.release_step(app);
    }
}

}  // namespace

kui::Task<void> drive_context_change(ChannelContextPreparation preparation, ContextChangeDone done,
                                     kui::App& app) {
    auto held = std::make_shared<ChannelContextPreparation>(std::move(preparation));
    return app.foreground().spawn(
        [held, done = std::move(done), &app]() { return run_change(*held, done, app); });
}

}  // namespace kelvanor::desk::traces
