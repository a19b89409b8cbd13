#include "root/root_fixture.hpp"

#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::testing {

std::filesystem::path testdata(std::string_view relative) {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / relative;
}

namespace {

// A page that is only its record: enough for the root view's page list and its undo.
struct StubPage {
    root::Json record;
    kui::AnyElement render(kui::Window&, kui::Context<StubPage>&) {
        return kui::into_any(kui::div().size_full().child(
            kui::text(kui::SharedString(record.value("name", std::string())))));
    }
};

std::optional<kui::Entity<StubPage>> stub_of(const kui::AnyView& view) {
    return view.downcast<StubPage>();
}

}  // namespace

root::PageLink stub_page_link() {
    return {
        .build =
            [](const root::Json& record, kui::Window&, kui::App& app) {
                return kui::to_any_view(app.new_entity_with(StubPage{record}));
            },
        .record = [](const kui::AnyView& view,
                     const kui::App& app) { return stub_of(view)->read(app).record; },
        .shared_record = {},  // stub pages keep no saved form
        .name =
            [](const kui::AnyView& view, const kui::App& app) {
                return stub_of(view)->read(app).record.value("name", std::string());
            },
        .rename =
            [](const kui::AnyView& view, std::string name, kui::App& app) {
                app.update(*stub_of(view), [&](StubPage& page, kui::Context<StubPage>& cx) {
                    page.record["name"] = std::move(name);
                    cx.notify();
                });
            },
        .apply = {},      // a changed stub page is built anew
        .tab_label = {},  // the root view draws the stub page's name
        .empty_page =
            [](std::string name) {
                root::Json record = root::Json::object();
                record["id"] = application::Uuid::random_v4().to_string();
                record["name"] = std::move(name);
                record["rows"] = root::Json::array();
                return record;
            },
        .basic_telemetry_page =
            [] {
                root::Json record = root::Json::object();
                record["id"] = application::Uuid::random_v4().to_string();
                record["name"] = "Basic Telemetry";
                record["rows"] = root::Json::array();
                return record;
            },
        .summary = {},           // the root view's own summary of id and name
        .configure = {},         // stub pages have no settings
        .export_page = {},       // nor a page file
        .focus_handle = {},      // nor a view to hold the keyboard: the root keeps it
        .stop_trace_loads = {},  // nor trace loads to stop
    };
}

RootFixture::RootFixture(kui::TestAppOptions options) : test_app(options), app(test_app.app()) {
    // The shortcut overrides are process-wide, shared with the other tests of the program.
    replace_shortcut_overrides({});
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    init_app_globals(app, PersistentStorage::load_from(
                              {.own = folder.path(), .installed = std::nullopt}, writer));
    app.set_global(FileDialogs{
        .chooser = [this](const FileDialogRequest& request, FileDialogAnswer answer, kui::App&) {
            dialog_requests.push_back(request);
            answer(dialog_answer);
        }});
    root::FilesPanelLink files_panel{
        .view = {},
        .add_outings =
            [this](std::vector<root::LoadedOutingRecord> outings, kui::Window&, kui::App&) {
                for (root::LoadedOutingRecord& outing : outings)
                    added.push_back(std::move(outing));
            },
        .needs_channel_configuration =
            [this](const telemetry::TelemetryFile& file) { return needs_configuration(file); },
        .configure_channels =
            [this](root::LoadedOutingRecord record, root::ChannelsConfigured then, kui::Window&,
                   kui::App&) {
                configurations.push_back({std::move(record), std::move(then)});
            }};
    auto opened = open_main_window(
        app,
        {.files_panel = std::move(files_panel), .pages = stub_page_link(), .initial_layout = {}});
    if (!opened) {
        throw std::runtime_error(opened.error().message);
    }
    handle = *opened;
    window().resize({1280, 800});
    test_app.draw(handle);
}

RootFixture::~RootFixture() {
    app.close_window(handle);
    EXPECT_TRUE(app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30)));
    replace_shortcut_overrides({});
}

kui::Entity<root::Root> RootFixture::root() {
    return *root::root_of_window(window(), app);
}

void RootFixture::open_paths(const std::vector<std::filesystem::path>& paths) {
    (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
        a.update(root(), [&](root::Root& view, kui::Context<root::Root>& cx) {
            view.open_paths(paths, w, cx);
        });
    });
    settle();
}

void RootFixture::settle() {
    test_app.run_until_parked();
    test_app.draw(handle);
}

std::size_t RootFixture::dialog_count() {
    return orsolt::ui::Root::read(window(), app).dialog_count();
}

std::vector<std::string> RootFixture::notification_messages() {
    std::vector<std::string> messages;
    const auto& list = orsolt::ui::Root::read(window(), app).notification_list();
    for (const auto& note : list.read(app).notifications()) {
        if (note.read(app).message) {
            messages.emplace_back(note.read(app).message->view());
        }
    }
    return messages;
}

std::vector<std::string> RootFixture::drawn_texts() {
    test_app.draw(handle);
    std::vector<std::string> texts;
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>()) {
        texts.push_back(text->line.text());
    }
    return texts;
}

bool RootFixture::click(std::string_view label) {
    test_app.draw(handle);
    for (const auto& node : window().access_nodes()) {
        if (node.info.label.view() == label) {
            const kui::Point centre{node.bounds.origin.x + node.bounds.size.width / 2,
                                    node.bounds.origin.y + node.bounds.size.height / 2};
            test_app.simulate_mouse_down(handle, centre);
            test_app.simulate_mouse_up(handle, centre);
            settle();
            return true;
        }
    }
    return false;
}

bool RootFixture::click_text(std::string_view wanted) {
    test_app.draw(handle);
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>()) {
        if (text->line.text() == wanted) {
            const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
            test_app.simulate_mouse_down(handle, at);
            test_app.simulate_mouse_up(handle, at);
            settle();
            return true;
        }
    }
    return false;
}

}  // namespace kelvanor::desk::testing
