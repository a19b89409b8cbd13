// The loops of the script reload lane and the detector metadata preparation, each run on a
// thread of its own as the program runs them, driven through their channels.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "kelvanor-desk/bridge/detector_metadata_preparation.hpp"
#include "kelvanor-desk/bridge/script_reload_lane.hpp"

namespace kelvanor::desk {
namespace {

// Holds the test's ends of two one-slot channels and the thread that runs the loop between them.
// The loop's own ends live in the thread, so the two sides share nothing but the channels.
struct Lane {
    ScriptReloadJobs::Sender jobs;
    ScriptReloadReplies::Receiver replies;
    std::thread thread;

    Lane() {
        auto [job_sender, job_receiver] = ScriptReloadJobs::make(1);
        auto [reply_sender, reply_receiver] = ScriptReloadReplies::make(1);
        jobs = std::move(job_sender);
        replies = std::move(reply_receiver);
        thread = std::thread([r = std::move(job_receiver), s = std::move(reply_sender)]() mutable {
            run_script_reload_lane(std::move(r), std::move(s));
        });
    }
    // Both channels are closed before the join, because the loop ends only when one of its ends
    // tells it to, and the join would otherwise wait forever. The joinable check is for tests that
    // have joined the thread themselves, since joining twice throws.
    ~Lane() {
        jobs.close();
        replies.close();
        if (thread.joinable())
            thread.join();
    }
    // Sends one job and blocks for its one reply, so a single slot each way is enough. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value; a missing reply
    // becomes a default one.
    ScriptReloadReply answer(ScriptReloadJob job) {
        EXPECT_TRUE(jobs.send(std::move(job)));
        auto reply = replies.receive();
        EXPECT_TRUE(reply.has_value());
        return reply ? std::move(*reply) : ScriptReloadReply{};
    }
};

TEST(ScriptReloadLane, AnswersEveryKindOfJobAndGoesOnAfterAFailureOrAThrow) {
    struct Case {
        const char* name;
        ScriptReloadJob job;
        bool done;
        bool generic;
        std::optional<int> result;
    };
    std::vector<Case> cases;
    // The cases share one lane and run in this order, so each case also shows that the loop
    // outlived the ones before it.
    cases.push_back(
        {"a reload", {.descriptor = 1, .work = [] { return std::any(42); }}, true, false, 42});
    cases.push_back({"a generic job",
                     {.descriptor = 9, .generic = true, .work = [] { return std::any(7); }},
                     true,
                     true,
                     7});
    // Work reports failure by returning an empty optional, which is why the lambda names that type
    // instead of returning an empty std::any.
    cases.push_back({"a failed reload",
                     {.descriptor = 4, .work = [] { return std::optional<std::any>(); }},
                     false,
                     false,
                     std::nullopt});
    // The return type is spelled out because a body that only throws would be deduced as void.
    cases.push_back({"a throwing generic job",
                     {.descriptor = 5,
                      .generic = true,
                      .work = []() -> std::optional<std::any> { throw std::runtime_error("x"); }},
                     false,
                     false,
                     std::nullopt});
    cases.push_back({"a job without work", {.descriptor = 2}, false, false, std::nullopt});
    Lane lane;
    for (Case& c : cases) {
        // Read before the call, which moves the job out of the case.
        const std::uint8_t descriptor = c.job.descriptor;
        ScriptReloadReply reply = lane.answer(std::move(c.job));
        EXPECT_EQ(reply.descriptor, descriptor) << c.name;
        EXPECT_EQ(reply.done, c.done) << c.name;
        EXPECT_EQ(reply.generic, c.generic) << c.name;
        if (c.result)
            EXPECT_EQ(std::any_cast<int>(reply.result), *c.result) << c.name;
        else
            EXPECT_FALSE(reply.result.has_value()) << c.name;
    }
    EXPECT_TRUE(lane.answer({.descriptor = 3, .work = [] { return std::any(1); }}).done)
        << "the lane still runs after a throw";
}

TEST(ScriptReloadLane, EndsUnrunOnceItsOwnerStopsListeningOrStopsSending) {
    Lane lane;
    lane.replies.close();
    // Destroyed before the lane, as it is declared after it, so the thread that holds a reference
    // to it has to be joined within the test body.
    std::atomic<bool> ran = false;
    // The send must still succeed: closing the replies does not close the job channel, and the job
    // reaches a loop with nobody to answer.
    EXPECT_TRUE(lane.jobs.send({.work = [&] {
        ran = true;
        return std::any(1);
    }}));
    lane.thread.join();
    EXPECT_FALSE(ran) << "a job after the replies closed is released without running";

    // The opposite ending: replies stay open and only the sending side goes away.
    Lane sending;
    sending.jobs.close();
    sending.thread.join();  // returns: every job sender has gone
}

TEST(ScriptReloadLane, RunsOnItsNamedThreadInTheBackgroundMode) {
    auto [jobs, job_receiver] = ScriptReloadJobs::make(1);
    auto [reply_sender, replies] = ScriptReloadReplies::make(1);
    start_script_reload_lane_thread(std::move(job_receiver), std::move(reply_sender));
    struct Seen {
        std::string name;
        int policy;
        int nice;
    };
    // The work runs on the lane's thread, so it is the place to ask for that thread's name and
    // scheduling.
    ASSERT_TRUE(jobs.send({.work = [] {
        // Linux allows 16 bytes for a thread name with its terminator; "kelvanor-script" has 15
        // characters and just fits.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        errno = 0;
        // On Linux an id of 0 means the calling thread in both calls, so the values are the lane's
        // and not the test thread's.
        return std::any(Seen{name, sched_getscheduler(0), getpriority(PRIO_PROCESS, 0)});
    }}));
    auto reply = replies.receive();
    ASSERT_TRUE(reply && reply->done);
    const auto seen = std::any_cast<Seen>(reply->result);
    EXPECT_EQ(seen.name, "kelvanor-script");
    EXPECT_EQ(seen.policy, SCHED_BATCH);
    EXPECT_EQ(seen.nice, 19);
}

struct Detector {
    std::string name;
    int inputs = 0;
    friend bool operator==(const Detector&, const Detector&) = default;
};
using Preparation =
    DetectorMetadataPreparation<std::vector<std::string>, std::shared_ptr<const Detector>>;
using Entry = std::shared_ptr<const Detector>;

struct MetadataThread {
    Preparation::Requests::Sender requests;
    std::thread thread;
    // Counts build calls, one for each request built, not scripts. Atomic because the thread
    // writes it while the test reads it.
    std::atomic<int> built = 0;

    MetadataThread() {
        auto [sender, receiver] = Preparation::Requests::make(4);
        requests = std::move(sender);
        thread = std::thread([this, r = std::move(receiver)]() mutable {
            Preparation::run(std::move(r), [this](const std::vector<std::string>& scripts) {
                ++built;
                auto list = std::make_shared<std::vector<Entry>>();
                // A module gets a null entry instead of being skipped, so entry i of the list
                // belongs to script i.
                for (const std::string& script : scripts)
                    list->push_back(script.starts_with("lib/")
                                        ? nullptr  // a module describes no detector
                                        : std::make_shared<const Detector>(Detector{script, 2}));
                return Preparation::List(std::move(list));
            });
        });
    }
    ~MetadataThread() {
        requests.close();
        thread.join();
    }
    // Each request carries its own reply channel, so an answer cannot be mistaken for that of
    // another request.
    Preparation::List ask(std::vector<std::string> scripts, Preparation::List previous) {
        auto [reply, replies] = Preparation::Replies::make(1);
        EXPECT_TRUE(requests.send({std::move(scripts), std::move(previous), std::move(reply)}));
        auto answer = replies.receive();
        EXPECT_TRUE(answer.has_value());
        return answer ? *answer : nullptr;
    }
};

TEST(DetectorMetadataPreparation, AnUnchangedListComesBackAsTheVeryListTheRequestCarried) {
    MetadataThread t;
    const std::vector<std::string> scripts{"brake.luau", "lib/util.luau", "kerb.luau"};
    Preparation::List first = t.ask(scripts, nullptr);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 3U);
    EXPECT_EQ((*first)[0]->name, "brake.luau");
    EXPECT_EQ((*first)[1], nullptr);

    // Shared pointers compare by address. The build makes a new list with new records each time,
    // so equality here means the records were compared by value and the carried list was handed
    // back.
    EXPECT_EQ(t.ask(scripts, first), first) << "equal records, same list object";
    Preparation::List changed = t.ask({"brake.luau", "lib/util.luau"}, first);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->size(), 2U);
    // Same names and length as the build gives, but 3 inputs against the 2 it always sets, so only
    // the record's content differs.
    auto other = std::make_shared<const std::vector<Entry>>(
        std::vector<Entry>{std::make_shared<const Detector>(Detector{"brake.luau", 3}), nullptr});
    EXPECT_NE(t.ask({"brake.luau", "lib/util.luau"}, other), other) << "a record changed";
}

TEST(DetectorMetadataPreparation, ARequestWhoseRequesterGaveUpIsDroppedUnbuilt) {
    MetadataThread t;
    {
        auto [reply, replies] = Preparation::Replies::make(1);
        replies.close();
        ASSERT_TRUE(t.requests.send({{"brake.luau", "kerb.luau"}, nullptr, std::move(reply)}));
    }
    // Queued behind the abandoned request on the same thread, so once this answer arrives the
    // first request has been dealt with and the count can be read: 1, not 2.
    Preparation::List answered = t.ask({"brake.luau"}, nullptr);
    ASSERT_TRUE(answered);
    EXPECT_EQ(t.built, 1) << "only the request still awaited was built";
}

}  // namespace
}  // namespace kelvanor::desk
