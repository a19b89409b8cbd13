/*
 * Checks a list whose rows are split into sections: how the rows cache lays out headers, items and
 * footers, and how the selection moves between sections. SectionedDelegate supplies the rows from
 * nested vectors, SectionHost puts the list in a view, and SectionWindow opens, draws and focuses
 * it. Keys sent through SectionWindow change the list state, which the tests read back together
 * with its rows cache.
 */
#include "list_fixture.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui::testing {
namespace {

// Sections of texts, each with a titled header; an empty list of sections counts as one empty
// section.
struct SectionedDelegate {
    std::vector<std::vector<std::string>> sections;
    std::optional<IndexPath> selected;

    void set_selected_index(std::optional<IndexPath> index) { selected = index; }
    // Finishes at once and filters nothing, since these tests never type a query.
    kui::Task<> perform_search(std::string, kui::Window&, kui::App&) { co_return; }
    void confirm(bool, kui::Window&, kui::App&) {}
    void cancel(kui::Window&, kui::App&) {}
    // Never returns 0. With no sections the list still asks about section 0, so the methods that
    // take a section number have to cope with one that does not exist.
    std::size_t sections_count(kui::App&) const {
        return std::max<std::size_t>(1, sections.size());
    }
    std::size_t items_count(std::size_t s, kui::App&) const {
        // The section made up for an empty vector has no items, so nothing is looked up past the
        // end.
        return s < sections.size() ? sections[s].size() : 0;
    }
    kui::AnyElement render_item(IndexPath ix, bool, kui::Window&, kui::App&) const {
        // Indexes both vectors without a check, so it relies on being asked only for rows that
        // items_count has reported.
        return kui::into_any(
            kui::div().h(kui::px(20)).child(kui::text(sections[ix.section][ix.row])));
    }
    std::optional<kui::AnyElement> render_section_header(std::size_t s, kui::Window&,
                                                         kui::App&) const {
        // The made-up section has no header, whereas a real section gets one even if it holds no
        // items.
        if (s >= sections.size())
            return std::nullopt;
        // Headers are 12 px high and items 20, so a test can tell from a height which kind of row
        // it was measured from.
        return kui::into_any(kui::div().h(kui::px(12)).child(kui::text("Group")));
    }
    std::optional<kui::AnyElement> render_section_footer(std::size_t, kui::Window&,
                                                         kui::App&) const {
        return std::nullopt;
    }
    kui::AnyElement render_empty(kui::Window&, kui::App&) const {
        return kui::into_any(kui::div().child(kui::text("Nothing")));
    }
};

using SectionedList = ListState<SectionedDelegate>;

struct SectionHost {
    std::optional<kui::Entity<SectionedList>> list;
    kui::AnyElement render(kui::Window&, kui::Context<SectionHost>&) {
        return kui::into_any(
            kui::div().w(kui::px(200)).h(kui::px(300)).child(List<SectionedDelegate>(*list)));
    }
};

// Draws, focuses and draws again as ListWindow does, so that the rows are measured and keys reach
// the list before a test begins.
struct SectionWindow {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle;
    std::optional<kui::Entity<SectionHost>> host;
    explicit SectionWindow(std::vector<std::vector<std::string>> sections) {
        init(t.app());
        kui::WindowOptions options;
        options.size = {240, 320};
        handle = *t.app().open_window(options, [&](kui::Window& w, kui::App& a) {
            auto state = SectionedList::make(SectionedDelegate{std::move(sections), {}}, w, a);
            host = a.new_entity_with(SectionHost{state});
            return kui::to_any_view(*host);
        });
        t.draw(handle);
        t.window(handle).focus(state().focus_handle);
        t.draw(handle);
    }
    // Looks the list up through the host each time, so there is no pointer to keep valid.
    const SectionedList& state() { return t.app().read(*t.app().read(*host).list); }
    void key(const char* k) { t.simulate_keystroke(handle, k); }
};

TEST(ListSections, NavigationSkipsHeadersAndEmptySectionsAddNoRows) {
    SectionWindow w({{"Speed", "Throttle"}, {}, {"Lap time"}});
    const RowsCache& rows = w.state().rows_cache;
    // Section 0 gives 1 + 2 + 1 = 4 entries and section 2 gives 1 + 1 + 1 = 3. The footers take
    // their places although the delegate renders none, and the empty section adds nothing.
    EXPECT_EQ(rows.rows->size(), 7u);  // two sections of header, items, footer
    EXPECT_EQ(rows.total_items, 3u);
    // Every header is measured, also that of the empty section; items take the measured size.
    ASSERT_EQ(rows.measured.headers.size(), 3u);
    EXPECT_GT(rows.measured.headers[1].height, 0);
    // Entry 0 is the header of the first section and entry 1 its first item.
    EXPECT_FLOAT_EQ((*rows.row_sizes)[1].height, 20);
    EXPECT_FLOAT_EQ((*rows.row_sizes)[0].height, 12);

    // The three presses go through {0,0}, {0,1} and {2,0}: headers, footers and the empty section
    // 1 are never stops. The next press wraps to the start, and up wraps back.
    w.key("down");
    w.key("down");
    w.key("down");
    EXPECT_EQ(w.state().selected_index, (IndexPath{2, 0, 0}));
    w.key("down");
    EXPECT_EQ(w.state().selected_index, (IndexPath{0, 0, 0}));
    w.key("up");
    EXPECT_EQ(w.state().selected_index, (IndexPath{2, 0, 0}));
}

TEST(ListSections, ListsWhoseSectionsAreAllEmptyAreEmpty) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> sections;
    };
    // The first case exercises the made-up section, the second two real ones without items; both
    // must end with no rows at all, headers included.
    const Case cases[] = {{"no sections", {}}, {"only empty sections", {{}, {}}}};
    for (const Case& c : cases) {
        SectionWindow w(c.sections);
        EXPECT_EQ(w.state().rows_cache.total_items, 0u) << c.name;
        EXPECT_TRUE(w.state().rows_cache.rows->empty()) << c.name;
        // With no item to move to, the key must leave the selection empty rather than point at
        // section 0, row 0.
        w.key("down");
        EXPECT_EQ(w.state().selected_index, std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace orsolt::ui::testing
