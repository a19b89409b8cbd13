/*
 * Checks the two steps that bring a picture to the renderer: pack_bgra_frame copies padded rows
 * into a tight BGRA image, and FrameDelivery publishes the newest image in a shared slot while
 * tracking those still held elsewhere.
 */
#include "kelvanor-media/frame_delivery.hpp"

#include <numeric>

#include <gtest/gtest.h>

namespace kelvanor::media {
namespace {

TEST(PackBgraFrame, RefusesSizesThatDoNotFitTheData) {
    const std::vector<std::uint8_t> data(2 * 16 + 8);  // two rows of 16 bytes, the last of 8
    struct Case {
        std::uint32_t width, height;
        std::size_t stride, length;
        bool packed;
    };
    // A row of width 2 takes 8 bytes, and the last row needs no padding: 2 x 16 + 8 = 40 bytes fit
    // exactly and 39 do not. Width 3 needs 12 bytes, more than a stride of 8.
    for (const auto& c :
         {Case{0, 2, 16, data.size(), false}, Case{2, 0, 16, data.size(), false},
          Case{3, 2, 8, data.size(), false}, Case{2, 3, 16, data.size(), true},
          Case{2, 3, 16, data.size() - 1, false}, Case{2, 0xFFFFFFFF, 16, data.size(), false}}) {
        EXPECT_EQ(pack_bgra_frame(c.width, c.height, c.stride, data.data(), c.length).has_value(),
                  c.packed)
            << c.width << "x" << c.height << " stride " << c.stride << " length " << c.length;
    }
}

TEST(PackBgraFrame, DropsTheRowPaddingAndKeepsTheTopLeftPixels) {
    // Rows start at bytes 0, 12 and 24, and 8 bytes of each are kept. Packed byte 8 is therefore
    // source byte 12, and packed byte 23 is 24 + 7 = 31.
    std::vector<std::uint8_t> data(3 * 12);
    std::iota(data.begin(), data.end(), 0);
    auto packed = pack_bgra_frame(2, 3, 12, data.data(), data.size());
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->pixels.size(), 2u * 4 * 3);
    EXPECT_EQ(packed->pixels[0], 0);
    EXPECT_EQ(packed->pixels[7], 7);
    EXPECT_EQ(packed->pixels[8], 12);
    EXPECT_EQ(packed->pixels[23], 31);
}

TEST(FrameDelivery, PublishesTheNewestPictureAndCountsThoseStillHeld) {
    auto slot = std::make_shared<LatestFrameSlot>();
    // Declared outside the block so that it outlives the delivery.
    std::shared_ptr<const DeliveredFrame> shown;
    {
        FrameDelivery delivery(slot, std::chrono::milliseconds(50));
        delivery.deliver(1000, BgraImage{next_image_id(), 1, 1, {1, 2, 3, 4}});
        shown = slot->load();  // the renderer keeps drawing the first picture
        delivery.deliver(2000, BgraImage{next_image_id(), 1, 1, {5, 6, 7, 8}});
        EXPECT_EQ(slot->load()->pts_us, 2000);
        delivery.prune();
        EXPECT_EQ(delivery.outstanding_count(), 2u);  // the slot still holds the second
        delivery.deliver(3000, BgraImage{next_image_id(), 1, 1, {9, 9, 9, 9}});
        delivery.prune();
        // The first picture is held by `shown` and the third by the slot.
        EXPECT_EQ(delivery.outstanding_count(), 2u);  // the second was let go
        EXPECT_NE(shown->image->id, slot->load()->image->id);
    }
    // Ending the delivery empties the slot; a picture the renderer holds stays valid.
    EXPECT_EQ(slot->load(), nullptr);
    EXPECT_EQ(shown->image->pixels[0], 1);
}

}  // namespace
}  // namespace kelvanor::media
