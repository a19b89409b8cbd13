#include "kelvanor-desk-model/util/desktop_helpers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

TEST(SanitizeFileName, ReplacesWhatFileSystemsRefuseAndTrimsTheEnds) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Lap 3: Spa/Francorchamps", "Lap 3_ Spa_Francorchamps"},
        {"a<b>c\"d\\e|f?g*h", "a_b_c_d_e_f_g_h"},
        {"tab\there\x7f", "tab_here_"},
        {"\xc2\x85"
         "end",
         "_end"},  // U+0085 is a control character before it is white space
        {"  ..export..  ", "export"},
        {"\xc2\xa0name\xe3\x80\x80", "name"},  // no-break and ideographic spaces
        {"Ünïcødé ok", "Ünïcødé ok"},
        {" . . ", std::nullopt},
        {"", std::nullopt},
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_file_name(c.text), c.expected) << c.text;
    }
}

// A cache that records the thread it is freed on.
struct FreedOn {
    std::shared_ptr<std::atomic<std::thread::id>> thread;
    explicit FreedOn(std::shared_ptr<std::atomic<std::thread::id>> t) : thread(std::move(t)) {}
    FreedOn(FreedOn&& other) noexcept : thread(std::move(other.thread)) {}
    FreedOn& operator=(FreedOn&&) = delete;
    ~FreedOn() {
        if (thread)
            thread->store(std::this_thread::get_id());
    }
};

struct CachingView {
    std::vector<FreedOn> cache;
};

// A view's caches taken at its release are freed on a background thread, and the view is left
// with empty ones until it is destroyed.
TEST(ReleaseCachesInBackground, AReleasedViewsCacheIsFreedOffTheUiThread) {
    kui::TestApp t;
    auto freed = std::make_shared<std::atomic<std::thread::id>>();
    auto seen_after = std::make_shared<std::size_t>(99);
    {
        auto view = t.app().new_entity<CachingView>([&](kui::Context<CachingView>& cx) {
            release_caches_in_background(cx,
                                         [](CachingView& v) { return std::exchange(v.cache, {}); });
            cx.on_release(
                [seen_after](CachingView& v, kui::App&) { *seen_after = v.cache.size(); });
            CachingView v;
            v.cache.emplace_back(freed);
            return v;
        });
    }
    EXPECT_EQ(*seen_after, 0u) << "the view keeps an empty cache in its place";
    for (int i = 0; i < 2000 && freed->load() == std::thread::id(); ++i) {
        t.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(freed->load(), std::thread::id()) << "the cache was freed";
    EXPECT_NE(freed->load(), std::this_thread::get_id()) << "not on the UI thread";
}

}  // namespace
}  // namespace kelvanor::desk
