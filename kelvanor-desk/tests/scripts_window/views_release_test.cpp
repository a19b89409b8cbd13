// Closing the scripts window, its preview or an event filter editor frees what they showed on a
// background thread, after ending the loads still in flight.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-desk-model/math_channels/preview_result.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "kelvanor-desk/scripts_window/preview_aggregation_run.hpp"
#include "kelvanor-desk/scripts_window/preview_lap_catalog.hpp"
#include "kelvanor-desk/scripts_window/script_preview.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using FreedOn = std::shared_ptr<std::atomic<std::thread::id>>;

// A shared value whose freeing records the thread it happened on.
template <class T>
std::shared_ptr<const T> watched(const FreedOn& freed) {
    // The deleter runs on whichever thread lets go of the last reference, so the id it stores
    // tells where the value was freed. It holds its own reference to the record, which therefore
    // outlives the view.
    return std::shared_ptr<const T>(new T(), [freed](const T* value) {
        freed->store(std::this_thread::get_id());
        delete value;
    });
}

// Makes the view with one cache watched by `freed` and drops it; answers whether the loads it
// had in flight were ended.
using ReleaseCase = std::function<std::function<bool()>(kui::App&, const FreedOn&)>;

// Builds a preview with its channels and lap catalogs marked as loading, lets `plant` put the
// watched value in it, and drops the handle at the end of the inner block. The returned check
// reads the tokens afterwards.
std::function<bool()> release_preview(kui::App& app, std::function<void(ScriptPreview&)> plant) {
    // Kept outside the inner block because the tokens must still be readable once the preview is
    // gone; the check relies on a copied token seeing the cancel of the one it was copied from.
    auto channels = std::make_shared<application::JobToken>();
    auto catalogs = std::make_shared<std::vector<application::JobToken>>();
    {
        auto preview = app.new_entity<ScriptPreview>([&](kui::Context<ScriptPreview>& cx) {
            release_preview_in_background(cx);
            ScriptPreview value = ScriptPreview::make("speed.luau", {});
            value.channels_loading = true;
            for (LapCatalog& catalog : value.lap_catalogs) {
                catalog.loading = true;
                catalogs->push_back(catalog.cancel_flag);
            }
            *channels = value.channel_cancel_token;
            // Called here and not stored, so the cases below may capture `freed` by reference.
            plant(value);
            return value;
        });
    }
    // Captures the shared pointers by value, since this function's locals are gone when the check
    // is called.
    return [channels, catalogs] {
        bool ended = channels->cancel_state();
        // One catalog token left uncancelled is enough to make the answer false.
        for (const auto& token : *catalogs)
            ended = ended && token.cancel_state();
        return ended;
    };
}

TEST(ViewRelease, AReleasedViewEndsItsLoadsAndFreesWhatItShowedOffTheUiThread) {
    const std::vector<std::pair<std::string, ReleaseCase>> cases = {
        {"the window's listing",
         [](kui::App& app, const FreedOn& freed) -> std::function<bool()> {
             // The manager holds this same atomic, so a cancel made through the view can be read
             // here after the view is gone.
             auto flag = std::make_shared<std::atomic<bool>>(false);
             {
                 auto view =
                     app.new_entity<MathChannelManager>([&](kui::Context<MathChannelManager>& cx) {
                         release_listing_in_background(cx);
                         MathChannelManager manager;
                         manager.listing = watched<LibraryListing>(freed);
                         manager.cancel_flag = flag;
                         return manager;
                     });
             }
             // The block above has ended, and `view`, the handle made here, went with it.
             return [flag] { return flag->load(); };
         }},
        {"the preview's lap page",
         [](kui::App& app, const FreedOn& freed) {
             return release_preview(app, [&](ScriptPreview& p) {
                 // Index 1 needs a preview with at least two lap catalogs.
                 p.lap_catalogs[1].laps = watched<std::vector<LapChoice>>(freed);
             });
         }},
        {"the preview's recorded channels",
         [](kui::App& app, const FreedOn& freed) {
             return release_preview(app, [&](ScriptPreview& p) {
                 p.recorded_channels = watched<std::vector<RecordedChannel>>(freed);
             });
         }},
        {"the preview's predefined channels",
         [](kui::App& app, const FreedOn& freed) {
             return release_preview(app, [&](ScriptPreview& p) {
                 p.predefined_channels = watched<std::vector<PredefinedChannel>>(freed);
             });
         }},
        {"the preview's result",
         [](kui::App& app, const FreedOn& freed) {
             return release_preview(
                 app, [&](ScriptPreview& p) { p.result = watched<PreviewResult>(freed); });
         }},
        {"the filter editor's event types",
         [](kui::App& app, const FreedOn& freed) -> std::function<bool()> {
             auto flag = std::make_shared<std::atomic<bool>>(false);
             {
                 auto editor = app.new_entity<FilterEditor>([&](kui::Context<FilterEditor>& cx) {
                     release_sources_in_background(cx);
                     FilterEditor value;
                     value.available = watched<std::vector<std::string>>(freed);
                     // An entry with a count but null types, so the editor is dropped with an
                     // empty pointer beside the watched list.
                     value.source_cache["lap"] =
                         CachedSourceEvents{.types = nullptr, .count = 3, .changes = 0};
                     value.cancel = flag;
                     return value;
                 });
             }
             return [flag] { return flag->load(); };
         }},
    };
    for (const auto& [name, release] : cases) {
        kui::TestApp t;
        // A default thread id stands for no thread, and here means not freed yet.
        auto freed = std::make_shared<std::atomic<std::thread::id>>();
        const auto loads_ended = release(t.app(), freed);
        // Asked before the app is run any further: the loads must have been ended by the drop
        // itself, not by work that runs later.
        EXPECT_TRUE(loads_ended()) << name;
        // Stops at the first recorded id, or gives up after 2000 rounds of at least 1 ms each,
        // about two seconds or more.
        for (int i = 0; i < 2000 && freed->load() == std::thread::id(); ++i) {
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Must come before the next check: a value never freed keeps the default id, which differs
        // from this thread's and would pass there. A failure here also ends the test, leaving the
        // remaining cases unrun.
        ASSERT_NE(freed->load(), std::thread::id()) << name << " was freed";
        EXPECT_NE(freed->load(), std::this_thread::get_id()) << name << " not on the UI thread";
    }
}

}  // namespace
}  // namespace kelvanor::desk
