// The freezing of a live selection refuses what it cannot prepare before it asks anything of the
// worker: more than four sources or 16 laps in all, a lap without a captured identity, and a
// program whose sources are not published. (A resume of following freezes real live laps through
// the worker: tests/live_telemetry/live_controls_test.cpp.)
#include "kelvanor-desk/files_panel/live_context_preparation.hpp"

#include <gtest/gtest.h>

#include "files_panel/service_thread.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Uuid;

LiveSourceSelection selection_of(std::size_t laps) {
    LiveSourceSelection selection{
        .source = Uuid::random_v4(), .input_boundary = 3, .native_revision = 2};
    for (std::size_t i = 0; i < laps; ++i)
        selection.laps.emplace_back(Uuid::random_v4());
    return selection;
}

TEST(LiveContextPreparation, RefusesWhatItCannotPrepareBeforeAskingTheWorker) {
    testing::ServiceThread service;
    // The assistant's gate, open: every refusal below ends the preparation's count on it.
    const auto gate = application::Responsiveness::create();
    gate->set_assistant_access(true);
    const auto sources =
        application::TelemetrySources::create(service.io.get_executor(), service.tracker);
    struct Case {
        const char* name;
        std::vector<LiveSourceSelection> selections;
        std::shared_ptr<application::TelemetrySources> sources;
        ErrorCode code;
        const char* message;
    };
    LiveSourceSelection unnamed = selection_of(2);
    unnamed.laps[1].reset();
    const char* limit = "Live selection supports four source snapshots and 16 prepared live laps.";
    const std::vector<Case> cases = {
        {"five sources",
         {selection_of(1), selection_of(1), selection_of(1), selection_of(1), selection_of(1)},
         sources,
         ErrorCode::limit_exceeded,
         limit},
        {"17 laps in all",
         {selection_of(9), selection_of(8)},
         sources,
         ErrorCode::limit_exceeded,
         limit},
        {"a lap without an identity",
         {unnamed},
         sources,
         ErrorCode::unavailable,
         "Cannot prepare live selection: a captured lap identity is unavailable"},
        {"sources not published",
         {selection_of(1)},
         nullptr,
         ErrorCode::unavailable,
         "Cannot prepare live selection: source publication is unavailable"},
        {"a source that is not attached",
         {selection_of(1)},
         sources,
         ErrorCode::not_found,
         "The live source is no longer attached."},
    };
    for (const Case& c : cases) {
        auto prepared = service.run(prepare_live_context(c.selections, {.service = service.analysis,
                                                                        .sources = c.sources,
                                                                        .gate = gate.get(),
                                                                        .job = {},
                                                                        .client = Uuid::nil()}));
        ASSERT_FALSE(prepared.has_value()) << c.name;
        EXPECT_EQ(prepared.error().code, c.code) << c.name;
        EXPECT_EQ(prepared.error().message, c.message) << c.name;
        EXPECT_EQ(gate->running_work.load(), 0U) << c.name;
    }

    // Four sources with 16 laps in all pass the limits (and then need their sources); none is
    // nothing to prepare.
    auto four = service.run(
        prepare_live_context({selection_of(4), selection_of(4), selection_of(4), selection_of(4)},
                             {.service = service.analysis,
                              .sources = sources,
                              .gate = nullptr,
                              .job = {},
                              .client = Uuid::nil()}));
    ASSERT_FALSE(four.has_value());
    EXPECT_EQ(four.error().code, ErrorCode::not_found);
    auto none = service.run(prepare_live_context({}, {.service = service.analysis,
                                                      .sources = nullptr,
                                                      .gate = nullptr,
                                                      .job = {},
                                                      .client = Uuid::nil()}));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace kelvanor::desk
