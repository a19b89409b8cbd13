// Every new plot gets an async layer slot of its own, so a window that opens plot after plot must
// keep only the slots its frames still paint: a slot a frame leaves out gives up its state and
// image, even in a window that shows no frame, and an image finished for it later is not kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "elements/support.hpp"
#include "ui-framework/canvas.hpp"

using namespace kui;
using kui::testing::open;

namespace {

constexpr int slot_px = 10;
constexpr std::uint64_t slot_count = 8;

// Whether the box of `slot` in the row shows its red image.
bool slot_shows_red(const FrameImage& frame, std::uint64_t slot) {
    const Rgba p = frame.pixel(static_cast<int>(slot - 1) * slot_px + slot_px / 2, slot_px / 2);
    return p.r > 0.8f && p.g < 0.2f && p.b < 0.2f;
}

// A row of red async layers, one box per slot painted, in slot order.
struct SlotRow {
    std::vector<std::uint64_t> painted;
    std::map<std::uint64_t, int> draws;

    // A red async layer that counts how often its content is drawn.
    Canvas slot_box(std::uint64_t slot) {
        return canvas([this, slot](Bounds b, Window& w, App&) {
            w.paint_layer_async(slot, 1, b, [&] {
                ++draws[slot];
                w.fill(b, rgb(0xff0000));
            });
        });
    }

    AnyElement render() {
        Div row = div().flex_row();
        for (std::uint64_t slot : painted)
            row.child(slot_box(slot).w(px(slot_px)).h(px(slot_px)));
        return into_any(std::move(row));
    }
};

std::vector<std::uint64_t> all_slots() {
    std::vector<std::uint64_t> slots;
    for (std::uint64_t slot = 1; slot <= slot_count; ++slot)
        slots.push_back(slot);
    return slots;
}

}  // namespace

TEST(AsyncLayerSlots, ASlotNoFramePaintsGivesUpItsImage) {
    struct Case {
        const char* name;
        bool image_arrives_before_the_slot_is_left_out;
    };
    for (const Case& c : {Case{"left out after its image was shown", true},
                          Case{"left out while its image was being painted", false}}) {
        SCOPED_TRACE(c.name);
        TestApp t;
        SlotRow slots;
        auto h = open(t, {200, 20}, [&](Window&, App&) { return slots.render(); });
        Window& w = t.window(h);
        // One new slot a frame, as each new plot takes one.
        for (std::uint64_t slot : all_slots()) {
            slots.painted = {slot};
            w.refresh();
            t.draw(h);
            if (c.image_arrives_before_the_slot_is_left_out)
                t.run_until_parked();
        }
        slots.painted.clear();
        w.refresh();
        t.draw(h);
        t.run_until_parked();

        // Painted again, every slot starts afresh: drawn anew, and empty until its image is ready.
        slots.painted = all_slots();
        w.refresh();
        const FrameImage before = w.capture_frame(t.app());
        t.run_until_parked();
        const FrameImage after = w.capture_frame(t.app());
        for (std::uint64_t slot : all_slots()) {
            EXPECT_EQ(slots.draws[slot], 2) << "slot " << slot;
            EXPECT_FALSE(slot_shows_red(before, slot)) << "slot " << slot;
            EXPECT_TRUE(slot_shows_red(after, slot)) << "slot " << slot;
        }
    }
}
