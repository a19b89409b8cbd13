// Redraw requests from the service side: a burst becomes one refresh of every window 300 ms after
// its first request, and a request after that refresh starts a burst of its own.

#include "kelvanor-desk/bridge/redraw_coalescer.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using std::chrono::milliseconds;

struct Coalescing {
    kui::TestApp test;
    int refreshes = 0;
    std::shared_ptr<RedrawCoalescer> coalescer =
        RedrawCoalescer::create(test.app().foreground(), [this] { ++refreshes; });

    void advance(milliseconds by) {
        test.run_until_parked();
        test.advance_clock(by);
        test.run_until_parked();
    }
};

TEST(RedrawCoalescer, ABurstFromServiceThreadsIsOneRefreshAfterTheWait) {
    Coalescing c;
    const auto send = c.coalescer->sender();
    std::thread service([&] {
        for (int i = 0; i < 10; ++i)
            send();
    });
    service.join();
    c.advance(milliseconds(100));
    for (int i = 0; i < 5; ++i)
        send();  // within the wait: joins the burst
    c.advance(milliseconds(199));
    EXPECT_EQ(c.refreshes, 0);
    c.advance(milliseconds(1));
    EXPECT_EQ(c.refreshes, 1);
    c.advance(milliseconds(1000));
    EXPECT_EQ(c.refreshes, 1) << "nothing more was asked for";

    send();  // after the refresh: a burst of its own
    c.advance(milliseconds(299));
    EXPECT_EQ(c.refreshes, 1);
    c.advance(milliseconds(1));
    EXPECT_EQ(c.refreshes, 2);
}

TEST(RedrawCoalescer, ClosedOrGoneRefreshesNothing) {
    Coalescing c;
    const auto send = c.coalescer->sender();
    send();
    c.coalescer->close();  // the burst already waiting is dropped as well
    send();
    c.advance(milliseconds(600));
    EXPECT_EQ(c.refreshes, 0);

    Coalescing gone;
    const auto late = gone.coalescer->sender();
    late();
    gone.coalescer.reset();
    late();  // the sender outlives the coalescer and does nothing
    gone.advance(milliseconds(600));
    EXPECT_EQ(gone.refreshes, 0);
}

}  // namespace
}  // namespace kelvanor::desk
