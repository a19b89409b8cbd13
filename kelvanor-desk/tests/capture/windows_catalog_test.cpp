// The window catalog follows the windows' lifecycle: each catalogued window keeps one identity
// while it lives, every real change bumps the revision once and asks for one publication, and
// changes that change nothing publish nothing.

#include "kelvanor-desk/capture/windows_catalog.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/capture/windows_feature.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// Draws an empty div: the tests here look at windows and their dialogs, not at what a view shows.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// An app with a counter in place of a real publisher. The publish callback captures this, so the
// object must stay where it was built for as long as the app can publish. test_app comes before
// app because the reference is bound to it.
struct CatalogApp {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    int publications = 0;

    CatalogApp() {
        // is_pending answers false every time, so as far as the app can tell no publication is
        // already waiting.
        app.set_global(PublicationRequests{.is_pending = [](std::string_view) { return false; },
                                           .publish =
                                               [this](std::string_view area) {
                                                   // Requests for other areas pass uncounted, so the
                                                   // tests can compare the counter with exact numbers.
                                                   if (area == application::windows_area)
                                                       ++publications;
                                               }});
    }

    // A window whose view sits in a kit root, as the program's windows do.
    kui::WindowHandle open_window(kui::Size size) {
        kui::WindowOptions options;
        options.size = size;
        // The root is what later holds the dialogs: the dialog test goes through Root::update and
        // Root::read on such a window.
        return *app.open_window(options, [](kui::Window& window, kui::App& a) {
            auto blank = a.new_entity<Blank>([](kui::Context<Blank>&) { return Blank{}; });
            return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(blank), window, a));
        });
    }

    // Builds the document anew from the live views and the current revision. A Json kept from an
    // earlier call is therefore a snapshot that can be compared with a later one.
    Json document() {
        const auto& catalog = app.global<WindowsCatalog>();
        return windows_document(*catalog.views, catalog.revision->load());
    }
    // Looks the window up by its identity, not by its place in the list. The window must be
    // registered, since its identity is dereferenced unchecked; a view missing from the published
    // list gives a null Json.
    Json view_of(kui::WindowHandle window) {
        const std::string id = window_identity(app, window)->to_string();
        // Held in a local because the loop and the returned view refer into it while searching.
        const Json published = document();
        for (const Json& view : published["windows"])
            if (view["id"] == id)
                return view;
        return nullptr;
    }
};

TEST(WindowsCatalog, TheMainWindowIsCataloguedAtStartWithItsRoleAndNoDialogs) {
    CatalogApp c;
    const auto main = c.open_window({800, 600});
    install_windows_catalog(c.app, main);
    const Json document = c.document();
    // The starting revision is not fixed, just above zero; the other tests compare with a revision
    // they read beforehand.
    EXPECT_GE(document["revision"].get<std::uint64_t>(), 1u);
    EXPECT_EQ(document["window_count"], 1);
    EXPECT_EQ(document["status"], "complete");
    EXPECT_EQ(document["limit"], 128);
    EXPECT_EQ(document["bounds_unit"], "logical_px");
    EXPECT_EQ(document["identity_lifetime"], "application_session");
    const Json view = document["windows"][0];
    EXPECT_EQ(view["role"], "workspace");
    EXPECT_EQ(view["title"], "Kelvanor");
    EXPECT_EQ(view["dialogs"], 0);
    EXPECT_TRUE(view["top_dialog"].is_null());
    EXPECT_EQ(view["sheet_open"], false);
    EXPECT_EQ(view["bounds"], Json::array({0.0, 0.0, 800.0, 600.0}));
    // The expected names are not in alphabetical order, so this holds the order in which the
    // fields are written as well as their set: an added, dropped or moved field fails here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : view.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "role", "title", "bounds", "scale_factor",
                                              "active", "dialogs", "top_dialog", "sheet_open"}));
    // The round trip from handle to identity and back must end at the same window.
    EXPECT_EQ(window_for_identity(c.app, *window_identity(c.app, main)), main);
}

TEST(WindowsCatalog, AResizeActivationOrScaleChangeRegistersAtOnceAndAnUnchangedOneNothing) {
    CatalogApp c;
    const auto main = c.open_window({800, 600});
    install_windows_catalog(c.app, main);
    const Json before = c.view_of(main);
    // Baselines for the steps below. Each real change must add exactly one to the revision, so the
    // resize, the activation and the new scale end at revision + 3.
    const auto revision = c.document()["revision"].get<std::uint64_t>();
    const int published = c.publications;

    register_window_metadata(c.app, workspace_window_role, workspace_window_title, main);
    EXPECT_EQ(c.document()["revision"], revision) << "nothing changed";
    EXPECT_EQ(c.publications, published);

    EXPECT_FALSE(c.app.foreground().next_deadline()) << "no look at the windows is scheduled";
    // The document is read straight after the change, without letting the app run first, so the
    // change has to be registered within the call itself.
    c.test_app.window(main).resize({1024, 700});
    Json after = c.view_of(main);
    EXPECT_EQ(after["id"], before["id"]);
    EXPECT_EQ(after["bounds"], Json::array({0.0, 0.0, 1024.0, 700.0}));
    EXPECT_EQ(c.document()["revision"], revision + 1);
    EXPECT_EQ(c.publications, published + 1);

    // Flips whatever state the window started in, so this is a real change whether it opened
    // active or not.
    c.test_app.window(main).set_active(!before["active"].get<bool>());
    after = c.view_of(main);
    EXPECT_EQ(after["active"], !before["active"].get<bool>());
    EXPECT_EQ(after["id"], before["id"]);
    EXPECT_EQ(c.document()["revision"], revision + 2);

    c.test_app.window(main).set_scale_factor(2);
    EXPECT_EQ(c.view_of(main)["scale_factor"], 2.0);
    EXPECT_EQ(c.document()["revision"], revision + 3);
}

TEST(WindowsCatalog, DialogsGiveIdentitiesOfTheirWindowAndStrangersChangeNothing) {
    CatalogApp c;
    const auto main = c.open_window({800, 600});
    install_windows_catalog(c.app, main);
    const auto scripts = c.open_window({400, 300});
    register_window_metadata(c.app, scripts_window_role, scripts_window_title, scripts);
    EXPECT_EQ(c.document()["window_count"], 2);

    kui::Window& window = c.test_app.window(main);
    orsolt::ui::Root::update(
        window, c.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [](orsolt::ui::Dialog dialog, kui::Window&, kui::App&) { return dialog; }, win, cx);
        });
    c.test_app.run_until_parked();
    const Json view = c.view_of(main);
    EXPECT_EQ(view["dialogs"], 1);
    // The token is the id the root gave its topmost dialog, the last in its list. The catalog
    // makes the dialog's identity from the window and this token together, so the same token asked
    // for the scripts window must give another identity.
    const std::uint64_t token = orsolt::ui::Root::read(window, c.app).dialogs().back().id;
    EXPECT_EQ(view["top_dialog"], top_dialog_identity(c.app, main, token)->to_string());
    EXPECT_NE(top_dialog_identity(c.app, main, token), top_dialog_identity(c.app, scripts, token));
    EXPECT_EQ(c.view_of(scripts)["dialogs"], 0);

    const auto revision = c.document()["revision"];
    // No window here has the handle 9999. The second report repeats what main already shows: the
    // same top dialog, one dialog open and no sheet.
    report_window_modal_state(c.app, kui::WindowHandle{9999}, 1, 1, true);
    report_window_modal_state(c.app, main, token, 1, false);
    EXPECT_EQ(c.document()["revision"], revision) << "unknown window, then an unchanged report";
}

TEST(WindowsCatalog, AClosedWindowLeavesAndComesBackWithANewIdentity) {
    CatalogApp c;
    const auto main = c.open_window({800, 600});
    install_windows_catalog(c.app, main);
    const auto first = c.open_window({400, 300});
    register_window_metadata(c.app, scripts_window_role, scripts_window_title, first);
    // Copied before the window closes, to be looked up afterwards.
    const auto first_id = *window_identity(c.app, first);
    c.app.close_window(first);
    c.test_app.run_until_parked();
    EXPECT_EQ(c.document()["window_count"], 1);
    EXPECT_FALSE(window_for_identity(c.app, first_id));

    const auto again = c.open_window({400, 300});
    register_window_metadata(c.app, scripts_window_role, scripts_window_title, again);
    // Role, title and size are those of the closed window, so the identity cannot come from them.
    EXPECT_NE(*window_identity(c.app, again), first_id);
}

TEST(WindowsCatalog, MoreThan128WindowsArePublishedInPart) {
    struct Case {
        std::size_t windows;
        std::size_t published;
        const char* status;
    };
    // The limit itself and one above it. With 129 windows the list stops at 128 and the status
    // turns to partial, while window_count still tells the full 129.
    for (const Case& c : {Case{128, 128, "complete"}, Case{129, 128, "partial"}}) {
        CatalogViews views;
        for (std::size_t i = 0; i < c.windows; ++i) {
            CatalogView view;
            // Random ids bear no relation to the keys 1, 2, 3 and so on, so the ascending order
            // checked below has to come from sorting by id.
            view.id = application::Uuid::random_v4();
            views[i + 1] = view;
        }
        const Json document = windows_document(views, 7);
        EXPECT_EQ(document["windows"].size(), c.published);
        EXPECT_EQ(document["window_count"], c.windows);
        EXPECT_EQ(document["status"], c.status);
        // Starts at 1 to compare each view with the one before it; the strict comparison also
        // rules out two equal ids.
        for (std::size_t i = 1; i < document["windows"].size(); ++i)
            EXPECT_LT(document["windows"][i - 1]["id"].get<std::string>(),
                      document["windows"][i]["id"].get<std::string>());
    }
}

}  // namespace
}  // namespace kelvanor::desk
