// Reading a script's declaration for a field: one extraction per field id however often the
// field is drawn while it runs, off the UI thread, and the window drawn again once it has ended.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "kelvanor-desk/components/math_args/script_information_loading.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

struct Counts {
    std::atomic<int> extractions{0};
    int renders = 0;
    std::shared_future<void> release;
};

struct Field {
    std::shared_ptr<Counts> counts;
    kui::AnyElement render(kui::Window& window, kui::Context<Field>& cx) {
        ++counts->renders;
        start_script_information_loading(
            "metric-args",
            [counts = counts] {
                ++counts->extractions;
                counts->release.wait();
            },
            window, cx.app());
        return kui::into_any(kui::div());
    }
};

TEST(ScriptInformationLoading, OneExtractionPerFieldThenEveryWindowIsDrawnAgain) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    auto counts = std::make_shared<Counts>();
    std::promise<void> release;
    counts->release = release.get_future().share();
    std::optional<kui::Entity<Field>> field;
    const auto handle =
        test_app.open_window<Field>({200, 100}, [&](kui::Window&, kui::Context<Field>& cx) {
            field = cx.entity();
            return Field{counts};
        });
    for (int i = 0; i < 3; ++i) {
        app.update(*field, [](Field&, kui::Context<Field>& cx) { cx.notify(); });
        test_app.draw(handle);
    }
    // The foreground settles while the extraction still runs: nothing asks for a frame.
    for (int i = 0; i < 3 && test_app.window(handle).needs_draw(); ++i)
        test_app.draw(handle);
    ASSERT_FALSE(test_app.window(handle).needs_draw());
    const int drawn = counts->renders;
    release.set_value();
    test_app.run_until_parked();  // waits for the pool's work and what it posts back
    EXPECT_TRUE(counts->renders > drawn || test_app.window(handle).needs_draw())
        << "drawn again after the extraction";
    EXPECT_EQ(counts->extractions.load(), 1);
}

}  // namespace
}  // namespace kelvanor::desk
