// Pictures of users and teams fetched from a loopback HTTP server through the program's HTTP
// client, installed as at start-up: a PNG is drawn in the option's avatar, a missing or broken
// picture leaves the initials, each address is asked for once, and a failure is logged once without
// the address's query.

#include "kelvanor-desk/orsolt_cloud/avatar_pictures.hpp"
#include "kelvanor-desk/lap_details/ui_http_clients.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "browser_fixture.hpp"

#include "support/cloud_test_server.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/util/log.hpp"

#include "orsolt-ui/avatar/avatar.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <chrono>
#include <functional>
#include <thread>

namespace kelvanor::desk {
namespace {

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::TestReply;

// A 16 px square of pure red, as a PNG file.
std::string red_png() {
    QImage image(16, 16, QImage::Format_RGBA8888);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The copy goes by length, so the zero bytes inside a PNG do not cut it short.
    return bytes.toStdString();
}

// A wide logo whose centred square is green and whose sides are blue.
std::string wide_logo_png() {
    QImage image(3000, 1500, QImage::Format_RGBA8888);
    image.fill(QColor(0, 0, 255));
    // The centred square is as wide as the image is high: (3000 - 1500) / 2 = 750 columns of blue
    // stay on each side.
    for (int y = 0; y < 1500; ++y)
        for (int x = 750; x < 2250; ++x)
            image.setPixelColor(x, y, QColor(0, 255, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A drawing only 8 px square by its own size, its left half red and its right half blue.
constexpr const char* small_red_svg =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
    "height=\"8\"><rect width=\"4\" height=\"8\" fill=\"#ff0000\"/>"
    "<rect x=\"4\" width=\"4\" height=\"8\" fill=\"#0000ff\"/></svg>";

// A view whose content comes from a function called again at each render, so a frame drawn after a
// picture has arrived builds its avatars anew and can show it.
struct Host {
    std::function<kui::AnyElement()> make;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        return kui::into_any(kui::div().flex().flex_row().gap(kui::px(10)).child(make()));
    }
};

// Joins a loopback server, a test application and a log buffer. The server is declared first and
// so destroyed last, after the application whose fetches talk to it. Each reply is keyed by
// method, path and query; the huge one is a single byte over avatar_picture_byte_limit, and the
// slow one comes four seconds late, for the test that stops a fetch under way.
struct AvatarPicturesTest : ::testing::Test {
    CloudTestServer server{
        {
            {"GET /pictures/ana.png", {TestReply{.status = 200, .body = red_png()}}},
            {"GET /pictures/gone.png?token=secret", {TestReply{.status = 404, .body = "missing"}}},
            {"GET /pictures/text.png", {TestReply{.status = 200, .body = "not a picture"}}},
            {"GET /pictures/logo.png", {TestReply{.status = 200, .body = wide_logo_png()}}},
            {"GET /pictures/badge.svg", {TestReply{.status = 200, .body = small_red_svg}}},
            {"GET /pictures/slow.png",
             {TestReply{.status = 200, .body = red_png(), .delay = std::chrono::seconds(4)}}},
            {"GET /pictures/moved.png",
             {TestReply{.status = 302, .headers = {{"location", "/pictures/ana.png"}}}}},
            {"GET /pictures/huge.png",
             {TestReply{.status = 200, .body = std::string(avatar_picture_byte_limit + 1, 'x')}}},
        },
        CloudTestServer::Mode::http};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // Keeps the last 16 records, well above the five lines a test here expects, so none is
    // overwritten before it is read.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);

    // The HTTP client goes in before the pictures that are fetched through it, and the log buffer
    // is in place before a test asks for its first address.
    void SetUp() override {
        orsolt::ui::init(app);
        install_http_client(app);
        install_avatar_pictures(app);
        telemetry::set_module_log_sinks({log});
    }
    // The sinks are set through a free function and not held by the fixture alone; without this,
    // later tests would go on logging into this one's buffer.
    void TearDown() override { telemetry::set_module_log_sinks({}); }

    // Takes the bare messages, without time or level, so that a test can compare whole lines.
    std::vector<std::string> logged() {
        std::vector<std::string> lines;
        for (const auto& record : log->last_raw())
            lines.emplace_back(record.payload.begin(), record.payload.end());
        return lines;
    }
};

TEST_F(AvatarPicturesTest, EachAddressIsFetchedOnceAndOnlyAPictureIsKept) {
    const std::string ana = server.url("pictures/ana.png");
    const std::string gone = server.url("pictures/gone.png?token=secret");
    const std::string text = server.url("pictures/text.png");
    const std::string elsewhere = "ftp://127.0.0.1/pictures/ana.png";
    const std::string moved = server.url("pictures/moved.png");
    const std::string huge = server.url("pictures/huge.png");
    // The first call for an address only starts its fetch and returns null. The picture can be had
    // from a later call, once the pending work has run.
    for (const std::string& address : {ana, gone, text, elsewhere, moved, huge})
        EXPECT_EQ(avatar_picture(address, app), nullptr)
            << "nothing before it arrives: " << address;
    test_app.run_until_parked();

    const auto picture = avatar_picture(ana, app);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 16);
    EXPECT_EQ(picture->height, 16);
    EXPECT_EQ(picture->rgba[0], 255);
    EXPECT_EQ(picture->rgba[1], 0);
    // Asking again for a failed address must neither bring a picture nor start another fetch.
    for (const std::string& address : {gone, text, elsewhere, moved, huge})
        EXPECT_EQ(avatar_picture(address, app), nullptr) << address;
    // Lets a repeated fetch, if one had been started, reach the server before the requests are
    // counted.
    test_app.run_until_parked();
    // These are ana, gone, text, moved and huge. Following the redirect would have asked for
    // ana.png a second time and made six.
    EXPECT_EQ(server.requests().size(), 5U)
        << "one request per web address, none for ftp, and the redirect not followed";

    const std::vector<std::string> lines = logged();
    // The five failures are not the same five as the requests: the ftp address fails without one,
    // while ana.png succeeds and logs nothing.
    ASSERT_EQ(lines.size(), 5U) << "one line per failed address";
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // The expected address is built without its query, which is how the log must show it; the
    // reason after the colon still tells one failure from another.
    const std::string gone_line =
        "No picture from " + server.url("pictures/gone.png") + ": the server answered 404";
    EXPECT_NE(std::find(lines.begin(), lines.end(), gone_line), lines.end()) << lines[0];
    // The limit in the message is 2 MiB, 2 x 1,048,576 bytes.
    for (const std::string& line :
         {"No picture from " + moved + ": the server answered 302",
          "No picture from " + huge + ": the answer is larger than 2097152 bytes"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// A 3000 x 1500 logo would hold 18 MB as decoded; only the square its avatar shows is kept, at
// the largest size an avatar is drawn at.
TEST_F(AvatarPicturesTest, ALargeLogoIsKeptAsTheSquareItsAvatarShowsAtTheSizeItIsDrawnAt) {
    const std::string logo = server.url("pictures/logo.png");
    EXPECT_EQ(avatar_picture(logo, app), nullptr);
    test_app.run_until_parked();
    const auto picture = avatar_picture(logo, app);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, avatar_picture_side_px);
    EXPECT_EQ(picture->height, avatar_picture_side_px);
    // Four bytes a pixel with no padding between rows; the offsets computed below rely on it.
    EXPECT_EQ(picture->rgba.size(),
              std::size_t{4} * avatar_picture_side_px * avatar_picture_side_px);
    // Pixels lie row by row, so (x, y) starts at byte (y x width + x) x 4, followed by its green
    // and blue. The margin of 10 allows for rounding in the scaling, but not for blue mixed in
    // from the sides.
    const auto green_at = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * picture->width + x) * 4;
        return picture->rgba[at] < 10 && picture->rgba[at + 1] > 245 && picture->rgba[at + 2] < 10;
    };
    const int last = avatar_picture_side_px - 1;
    // The corners matter most: a crop that was shifted, or a logo squeezed to fit, would bring
    // blue to the left or right edge.
    for (const auto& [x, y] :
         {std::pair{0, 0}, {last, 0}, {last / 2, last / 2}, {0, last}, {last, last}})
        EXPECT_TRUE(green_at(x, y)) << "the centred square, corner to corner: " << x << "," << y;
}

// A drawing is drawn as vectors at the size an avatar is drawn at, not enlarged from its own
// few pixels.
TEST_F(AvatarPicturesTest, ADrawnPictureIsKeptSharpAtTheSizeItsAvatarIsDrawnAt) {
    const std::string badge = server.url("pictures/badge.svg");
    EXPECT_EQ(avatar_picture(badge, app), nullptr);
    test_app.run_until_parked();
    const auto picture = avatar_picture(badge, app);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->width, avatar_picture_side_px);
    ASSERT_EQ(picture->height, avatar_picture_side_px);
    // Looks along row 10 and compares exactly, since an area filled as vectors has no blended
    // pixels away from its edges.
    const auto red_at = [&](int x) {
        const std::size_t at = (static_cast<std::size_t>(10) * picture->width + x) * 4;
        return picture->rgba[at] == 255 && picture->rgba[at + 2] == 0;
    };
    // The drawing turns from red to blue at 4 of its 8 px, hence at half the kept width. Enlarging
    // the 8 px bitmap smoothly would blend the colours for several pixels around the middle, and
    // the point two pixels to the left would already hold some blue.
    const int half = avatar_picture_side_px / 2;
    EXPECT_TRUE(red_at(half - 2)) << "red up to the middle";
    EXPECT_FALSE(red_at(half + 1)) << "a sharp edge in the middle, not a blur";
}

// The program's exit stops the pictures: a fetch under way gives up at once rather than holding
// the exit for its server, and none starts afterwards.
TEST_F(AvatarPicturesTest, StoppedPicturesEndTheirFetchesAndStartNoMore) {
    const std::string slow = server.url("pictures/slow.png");
    EXPECT_EQ(avatar_picture(slow, app), nullptr);
    // Waits until the request is at the server. Stopping sooner could end a fetch that had not yet
    // gone out, and the time measured below would prove nothing.
    while (server.requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto stopped_at = std::chrono::steady_clock::now();
    stop_avatar_pictures(app);
    test_app.run_until_parked();
    // The server answers after four seconds, so a fetch that waited for it could not finish within
    // three.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(3))
        << "the fetch did not wait for the server's late answer";
    EXPECT_EQ(avatar_picture(slow, app), nullptr);
    // This address has not been asked for in this test, so the null comes from the stop and not
    // from a remembered failure.
    EXPECT_EQ(avatar_picture(server.url("pictures/ana.png"), app), nullptr);
    test_app.run_until_parked();
    // The one request is the slow picture's, made before the stop.
    EXPECT_EQ(server.requests().size(), 1U) << "nothing asked once stopped";
}

TEST_F(AvatarPicturesTest, AnOptionsAvatarShowsItsPictureOnceArrivedAndOtherwiseItsInitials) {
    const CloudAvatar pictured{.text = "Ana Lima", .image_url = server.url("pictures/ana.png")};
    const CloudAvatar broken{.text = "Bo Ek", .image_url = server.url("pictures/text.png")};
    kui::WindowHandle handle =
        test_app.open_window<Host>({200, 60}, [&](kui::Window&, kui::Context<Host>&) {
            // The inner function refers to the two avatars above and runs at each render, so they
            // must live as long as the window is drawn.
            return Host{[&] {
                return kui::into_any(kui::div()
                                         .flex()
                                         .flex_row()
                                         .gap(kui::px(10))
                                         .child(render_option_avatar(pictured))
                                         .child(render_option_avatar(broken)));
            }};
        });
    kui::Window& window = test_app.window(handle);
    // Takes the diameter from the avatar itself at the window's root size, so the sample points
    // below follow a change of its default size.
    const int d = static_cast<int>(orsolt::ui::Avatar().diameter_px(window.rem_size()));
    const auto is_red = [](const kui::FrameImage& frame, int x, int y) {
        const kui::Rgba p = frame.pixel(x, y);
        return p.r > 0.9 && p.g < 0.1 && p.b < 0.1;
    };
    test_app.draw(handle);
    // The point is halfway across and a quarter of the way down the first avatar, well inside its
    // disc.
    EXPECT_FALSE(is_red(window.capture_frame(app), d / 2, d / 4)) << "initials while it loads";

    test_app.run_until_parked();  // the arrival asks for a new frame
    test_app.draw(handle);
    EXPECT_TRUE(testing::save_screenshot(window, app, "cloud_avatar_pictures.png"));
    const kui::FrameImage frame = window.capture_frame(app);
    EXPECT_TRUE(is_red(frame, d / 2, d / 4)) << "the picture fills the disc";
    // With a diameter of 24, the point (1, 1) is about 15.6 px from the centre and the radius is
    // 12, so a disc leaves it uncovered while a square would paint it red.
    EXPECT_FALSE(is_red(frame, 1, 1)) << "a disc, not a square";
    // The second avatar starts after the first and the gap of 10 px: with a diameter of 24 the
    // point is at x = 24 + 10 + 12 = 46, y = 6.
    EXPECT_FALSE(is_red(frame, d + 10 + d / 2, d / 4)) << "a broken picture keeps the initials";
}

// Any text with a scheme is an address for the fetcher, which tells why it brings no picture
// from one it does not serve; a text without a scheme names an asset and fetches nothing.
TEST_F(AvatarPicturesTest, AnAddressIsKnownByItsSchemeAndAnythingElseIsAnAsset) {
    // The first two have a scheme the fetcher does not serve and the last has none, so what tells
    // them apart is whether the fetcher is asked at all, not whether a picture appears.
    const std::vector<CloudAvatar> avatars{
        {.text = "Ana Lima", .image_url = "data:image/png;base64,iVBORw0KGgo="},
        {.text = "Bo Ek", .image_url = "mailto:bo@example.com"},
        {.text = "Cy Dee", .image_url = "avatars/cy.png"}};
    kui::WindowHandle handle =
        test_app.open_window<Host>({300, 60}, [&](kui::Window&, kui::Context<Host>&) {
            return Host{[&] {
                auto row = kui::div().flex().flex_row();
                for (const CloudAvatar& avatar : avatars)
                    row.child(render_option_avatar(avatar));
                return kui::into_any(std::move(row));
            }};
        });
    test_app.draw(handle);
    test_app.run_until_parked();
    // The log shows which addresses reached the fetcher: one it cannot serve leaves a line
    // beginning with the address, while an asset name leaves none.
    std::vector<std::string> asked;
    for (const std::string& line : logged())
        for (const CloudAvatar& avatar : avatars)
            if (line.starts_with("No picture from " + *avatar.image_url))
                asked.push_back(*avatar.image_url);
    // Both the number and the order count: one line for each address with a scheme, in the order
    // the avatars are drawn.
    EXPECT_EQ(asked, (std::vector<std::string>{"data:image/png;base64,iVBORw0KGgo=",
                                               "mailto:bo@example.com"}));
    EXPECT_TRUE(server.requests().empty());
}

// Draws the cloud panel by itself from the shared cloud entity, so a change to that entity shows
// at the next render.
struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// The panel's header: the team's logo and the user's picture beside their names.
struct HeaderPictures : testing::BrowserFixture {
    CloudTestServer server{
        {
            {"GET /pictures/team.png", {TestReply{.status = 200, .body = red_png()}}},
            {"GET /pictures/user.png", {TestReply{.status = 404, .body = "missing"}}},
        },
        CloudTestServer::Mode::http};
    // Uses the window and the cloud entity of BrowserFixture, which are ready here because a base
    // is built before the members.
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});

    // Installs the client and the pictures, gives the account its addresses and then opens the
    // panel in a dialog, so the addresses are known from the panel's first draw. The fixture must
    // already hold an account with at least one team.
    HeaderPictures() {
        install_http_client(w.app);
        install_avatar_pictures(w.app);
        change([&](OrsoltCloud& c) {
            c.account->teams[0].logo_url = server.url("pictures/team.png");
            c.account->user.avatar_url = server.url("pictures/user.png");
        });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                // The builder captures the fixture to reach the panel, so the dialog must not be
                // drawn after the fixture is gone.
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.width_value = kui::px(960);
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(900))
                                                               .h(kui::px(300))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
        // This first round draws the panel, which asks for both pictures.
        w.settle();
        w.settle();  // the pictures' arrival draws again
    }
    // The middle of the avatar 8 px before the named label.
    bool red_before(std::string_view label) {
        const auto* name = w.node(kui::AccessRole::label, label);
        EXPECT_NE(name, nullptr) << label;
        // An ASSERT cannot be used in a function that returns a value, so a missing label is
        // reported above and ends the check here, before its bounds are read.
        if (name == nullptr)
            return false;
        const float d = orsolt::ui::Avatar().diameter_px(w.window.rem_size());
        // Steps left from the label over the 8 px gap and half the diameter: a label at x = 100
        // and a diameter of 24 give x = 80. The label's middle serves as the height, as both are
        // centred in the row.
        const kui::Rgba p =
            w.window.capture_frame(w.app).pixel(static_cast<int>(name->bounds.left() - 8 - d / 2),
                                                static_cast<int>(name->bounds.center().y));
        return p.r > 0.9 && p.g < 0.1 && p.b < 0.1;
    }
};

TEST_F(HeaderPictures, TheTeamsLogoShowsAndAUserWithoutAPictureKeepsTheInitials) {
    // Both avatars go through the same check, so the red found for the team also shows that the
    // sample point lies on an avatar and gives the user's negative result its meaning.
    EXPECT_TRUE(red_before("Team 1")) << "the team's logo";
    EXPECT_FALSE(red_before("Ana")) << "the user's picture is missing: the initials";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_header_avatars.png"));
}

}  // namespace
}  // namespace kelvanor::desk
