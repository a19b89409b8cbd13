/*
 * Applies, records, inverts, serializes and hashes edits that insert or remove one widget, with or
 * without its row. An edit carries the heights and widths from before and after, so that applying
 * it can check the page it meets and its inverse can bring the old page back. The helpers build
 * canonical page models and matching edits, and the tests then disturb one aspect at a time. Exact
 * comparisons of heights and dumps rely on the models having passed through the page codec.
 */
#include "kelvanor-desk/page/structural/widget_edit.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/widget_kinds.hpp"

namespace kelvanor::desk::structural {
namespace {

namespace saved = application::records::workspace_document;

// Has the registered "events" kind construct the widget from empty settings, so the JSON has the
// shape of a real widget, and then overwrites its width.
Json events_widget(float width) {
    const auto kinds = widget_kinds();
    Json widget = find_widget_kind(kinds, "events")->construct(Json::object(), {}, nullptr).value();
    widget["widget"]["width"] = static_cast<double>(width);
    return widget;
}

// A page of widget rows of equal height, row i holding counts[i] widgets of equal width.
Json page_of(const std::vector<std::size_t>& counts) {
    PersistedTelemetryPage page;
    page.name = "Widgets";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        saved::PersistedTelemetryWidgetRow row;
        row.height = 1.0F / static_cast<float>(counts.size());
        page.rows.push_back({row});
    }
    // The rows are encoded empty and filled as JSON afterwards, because events_widget yields JSON
    // and not a typed record.
    Json model = persisted_page_to_json(page).value();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        for (std::size_t w = 0; w < counts[i]; ++w)
            model["rows"][i]["row"]["widgets"].push_back(
                events_widget(1.0F / static_cast<float>(counts[i])));
    }
    // Decoding and encoding once more puts the hand-filled widgets into the form that the codec
    // writes. Without it the byte comparison after an inverse could fail on mere differences of
    // form.
    return persisted_page_to_json(decode_persisted_telemetry_page(model).value()).value();
}

// Narrows the stored doubles back to float, the type of an edit's height lists, so that the two
// can be compared exactly.
std::vector<float> heights_of(const Json& model) {
    std::vector<float> heights;
    for (const Json& row : model["rows"])
        heights.push_back(static_cast<float>(row["row"]["height"].get<double>()));
    return heights;
}

// Rows get their identities when the page is built, so an edit of an existing row has to read its
// identity from the model.
Uuid row_id(const Json& model, std::size_t row) {
    return decode_uuid(model["rows"][row]["row"]["id"]).value();
}

// An insert of a new row holding one widget at `row_index`, every row then of equal height.
WidgetEdit new_row_edit(const Json& model, std::size_t row_index) {
    // The count includes the new row: a page of nine rows gives ten heights of 0.1.
    const std::size_t rows = model["rows"].size() + 1;
    // `insert` is left at its default, which is true, and `before_widths` stays empty because the
    // row does not exist yet. The hashes are not filled in either; apply_widget_edit takes the
    // edit without them.
    return WidgetEdit{.page = decode_uuid(model["id"]).value(),
                      .row = Uuid::random_v4(),
                      .row_index = row_index,
                      .widget = events_widget(1.0F),
                      .row_transition = true,
                      .before_heights = heights_of(model),
                      .after_heights = std::vector<float>(rows, 1.0F / static_cast<float>(rows)),
                      .after_widths = {1.0F}};
}

// Ten rows is the most a page may have after an insert: nine grow to ten, while ten are refused.
TEST(WidgetEdit, ANewRowFitsOnAPageOfAtMostNineRows) {
    const Json nine = page_of(std::vector<std::size_t>(9, 1));
    const WidgetEdit edit = new_row_edit(nine, 2);
    const auto applied = apply_widget_edit(nine, edit);
    ASSERT_TRUE(applied.has_value()) << applied.error().message;
    ASSERT_EQ((*applied)["rows"].size(), 10U);
    EXPECT_EQ((*applied)["rows"][2]["row"]["id"], edit.row.to_string());
    EXPECT_EQ((*applied)["rows"][2]["row"]["widgets"][0]["widget"]["id"],
              edit.widget["widget"]["id"]);
    // Existing rows take their new heights from the edit along with the new one; nothing is
    // recomputed.
    EXPECT_EQ(heights_of(*applied), edit.after_heights);

    struct Case {
        std::string name;
        Json model;
        std::size_t row_index;
    };
    // Index 0 is a valid place on the full page, so its row count is what refuses it. The other
    // page has room, but with two rows index 3 lies beyond even the place after the last one.
    const std::vector<Case> refused = {
        {"ten rows", page_of(std::vector<std::size_t>(10, 1)), 0},
        {"past the end", page_of({1, 1}), 3},
    };
    for (const Case& c : refused) {
        // The edit is built from the model it is applied to, so its page identity and earlier
        // heights match and cannot be the cause of the refusal.
        const auto outcome = apply_widget_edit(c.model, new_row_edit(c.model, c.row_index));
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().code, application::ErrorCode::conflict) << c.name;
        EXPECT_EQ(outcome.error().message, page_changed_text) << c.name;
    }
}

// A removal names the widget at its index: the same widget elsewhere in the row does not do, and
// a row that goes with its widget must hold nothing else.
TEST(WidgetEdit, ARemovalMustFindItsWidgetAtItsIndex) {
    const Json model = page_of({2});
    const Json first = model["rows"][0]["row"]["widgets"][0];
    // A removal that fits the page exactly: two widgets of width 0.5, of which the first goes and
    // the other widens to 1.0. The row stays, so its height is 1.0 before and after.
    const WidgetEdit remove_first{.page = decode_uuid(model["id"]).value(),
                                  .row = row_id(model, 0),
                                  .index = 0,
                                  .widget = first,
                                  .insert = false,
                                  .before_heights = {1.0F},
                                  .after_heights = {1.0F},
                                  .before_widths = {0.5F, 0.5F},
                                  .after_widths = {1.0F}};
    const auto applied = apply_widget_edit(model, remove_first);
    ASSERT_TRUE(applied.has_value()) << applied.error().message;
    ASSERT_EQ((*applied)["rows"][0]["row"]["widgets"].size(), 1U);
    EXPECT_EQ((*applied)["rows"][0]["row"]["widgets"][0]["widget"]["width"], 1.0);

    // Each variant starts from the edit that was just accepted and departs from it in one respect.
    WidgetEdit elsewhere = remove_first;
    elsewhere.index = 1;
    WidgetEdit with_row = remove_first;
    with_row.row_transition = true;
    // With its row gone the page would have no widths and no heights left, so both lists are
    // emptied to agree with the transition.
    with_row.after_widths = {};
    with_row.after_heights = {};
    WidgetEdit other_row = remove_first;
    other_row.row = Uuid::random_v4();
    for (const auto& [name, edit] :
         std::vector<std::pair<std::string, WidgetEdit>>{{"other index", elsewhere},
                                                         {"row still holds one", with_row},
                                                         {"other row", other_row}}) {
        const auto outcome = apply_widget_edit(model, edit);
        ASSERT_FALSE(outcome.has_value()) << name;
        EXPECT_EQ(outcome.error().message, page_changed_text) << name;
    }
}

// Covers the recorded form of an edit: the order of its keys, the record of its inverse, and what
// reading tolerates or refuses.
TEST(WidgetEdit, RecordsWriteTheirKeysInOrderAndReadBackSkippingOthers) {
    const Json model = page_of({1, 1});
    const WidgetEdit edit = new_row_edit(model, 1);
    const Json written = edit.serialize();
    std::vector<std::string> keys;
    // Walks the keys as they are stored. The expected order is not alphabetical, so it holds only
    // while the JSON type keeps the order of insertion.
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "page", "row", "row_index", "index", "widget", "insert", "row_transition",
                        "before_hash", "after_hash", "before_heights", "after_heights",
                        "before_widths", "after_widths", "before_expanded", "after_expanded"}));
    EXPECT_EQ(written["before_widths"], Json::array()) << "a new row has no widths before";
    EXPECT_EQ(written["before_expanded"], nullptr);

    // The inverse swaps the before and after values and flips `insert`: undoing this insert is a
    // removal that returns the page to its two earlier heights.
    const Json undone = edit.inverse().serialize();
    EXPECT_EQ(undone["insert"], false);
    EXPECT_EQ(undone["after_widths"], Json::array()) << "the row goes with its widget";
    EXPECT_EQ(undone["after_heights"], written["before_heights"]);

    // An unknown key is skipped, and what was read still equals the original edit.
    Json newer = written;
    newer["written_by"] = "a newer program";
    const auto read = decode_widget_edit(newer);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, edit);
    // Text that is no UUID is refused as an invalid argument.
    Json broken = written;
    broken["row"] = "row one";
    const auto refused = decode_widget_edit(broken);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments);
}

// The widget is read as a saved widget where its key stands, so its fault is the one reported
// even when a later key is missing too.
TEST(WidgetEdit, ARecordedWidgetIsReadAsASavedWidgetInKeyOrder) {
    // This edit is not applied here; it just supplies a complete record for the cases to break.
    const Json written = new_row_edit(page_of({1}), 1).serialize();
    struct Case {
        const char* name;
        Json widget;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an unknown kind", Json{{"type", "gauge"}, {"widget", Json::object()}},
         "unknown variant `gauge`"},
        {"no widget at all", Json(nullptr), "invalid type: null"},
        {"a kind without its settings", Json{{"type", "events"}}, "missing field `widget`"},
    };
    for (const auto& c : cases) {
        Json broken = written;
        broken["widget"] = c.widget;
        // Puts a second fault behind the widget, as `before_widths` comes later in key order. A
        // reader that looked for missing keys first would report this one.
        broken.erase("before_widths");
        const auto refused = decode_widget_edit(broken);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments) << c.name;
        // Looks for the part that names the fault, as the message may hold more text around it.
        EXPECT_NE(refused.error().message.find(c.message), std::string::npos)
            << c.name << ": " << refused.error().message;
    }
    // With a sound widget the missing widths are reported, which shows that the key erased in the
    // loop is a fault in itself.
    Json without_widths = written;
    without_widths.erase("before_widths");
    const auto missing = decode_widget_edit(without_widths);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "missing field `before_widths`");
}

// The hash is 64 lowercase hexadecimal digits, the same for the same model and different once a
// single width changes.
TEST(WidgetEdit, TheHashFollowsEveryByteOfThePageConfiguration) {
    const Json model = page_of({2});
    const auto first = page_configuration_hash(model);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 64U);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(page_configuration_hash(model).value(), *first);
    Json narrower = model;
    narrower["rows"][0]["row"]["widgets"][0]["widget"]["width"] = 0.4;
    EXPECT_NE(page_configuration_hash(narrower).value(), *first);

    Json huge = model;
    // The name alone is as long as the limit, so with its quotes and the other keys the encoded
    // page must exceed it.
    huge["name"] = std::string(page_model_byte_limit, 'x');
    const auto refused = page_configuration_hash(huge);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message,
              "Result exceeds the response limit; paginate or narrow the request.");
}

// The edit a command records replays to the very model the command staged, and its inverse
// brings the page back byte for byte.
TEST(WidgetEdit, ARecordedEditAndItsInverseRestoreTheModel) {
    // Two rows of height 0.5, the first with a single widget, so that removing this widget can
    // take its row along.
    const Json before = page_of({1, 2});
    Json after = before;
    after["rows"].erase(after["rows"].begin());
    // The row that remains, now at index 0, takes over the whole height.
    after["rows"][0]["row"]["height"] = 1.0;
    const Version version{.model = before, .view = {{"expanded", nullptr}}};
    // The caller passes the finished model and says where the change lies; the edit with its
    // heights, widths and hashes is worked out from the two models.
    const auto recorded = record_widget_edit(
        version, after, {.row_index = 0, .insert = false, .row_transition = true});
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    EXPECT_TRUE(recorded->edit.after_widths.empty());
    // The recorded model is compared with `after` in the codec's form, since `after` was changed
    // by hand.
    EXPECT_EQ(
        recorded->model.dump(),
        persisted_page_to_json(decode_persisted_telemetry_page(after).value()).value().dump());
    EXPECT_EQ(page_configuration_hash(recorded->model).value(), recorded->edit.after_hash);
    // The inverse must bring back the row with its identity, its widget and both old heights, all
    // of it from the recorded edit alone.
    const auto restored = apply_widget_edit(recorded->model, recorded->edit.inverse());
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    EXPECT_EQ(restored->dump(), before.dump());
}

}  // namespace
}  // namespace kelvanor::desk::structural
