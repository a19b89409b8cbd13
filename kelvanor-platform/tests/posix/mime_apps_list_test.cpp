/*
 * Checks the text edits that add this program's entries to a mimeapps.list and take them out
 * again, with strings in and strings out. The types and the desktop entry come from one helper, so
 * both tests work on the same registration. The removal test feeds the output of
 * mime_apps_with_ours to mime_apps_without, so a change to the layout one writes has to be matched
 * in the other.
 */
#include "posix/mime_apps_list.hpp"

#include <gtest/gtest.h>

namespace kelvanor::platform {
namespace {

// Holds one type of each kind, because they are treated differently: a claimed type becomes the
// default unless another program holds it, while an offered type only joins the added
// associations.
OurMimeApps ours() {
    return OurMimeApps{.claimed = {{"application/x-kelvanor-kln", "kelvanor.desktop"}},
                       .offered = {"application/x-kelvanor-vbo"},
                       .offering_entry = "kelvanor.desktop"};
}

TEST(MimeAppsList, RegisteringKeepsOtherProgramsChoicesAndLinesAsWritten) {
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"an empty file gets both groups", "",
         "[Default Applications]\napplication/x-kelvanor-kln=kelvanor.desktop;\n\n"
         "[Added Associations]\napplication/x-kelvanor-vbo=kelvanor.desktop;\n"},
        {"another program's default stays",
         "[Default Applications]\napplication/x-kelvanor-kln=other.desktop\n",
         "[Default Applications]\napplication/x-kelvanor-kln=other.desktop\n\n"
         "[Added Associations]\napplication/x-kelvanor-vbo=kelvanor.desktop;\n"},
        {"an older entry of ours is taken over, the others after it kept",
         "[Default Applications]\napplication/x-kelvanor-kln=kelvanor-old.desktop;b.desktop\n",
         "[Default Applications]\napplication/x-kelvanor-kln=kelvanor.desktop;b.desktop;\n\n"
         "[Added Associations]\napplication/x-kelvanor-vbo=kelvanor.desktop;\n"},
        {"a default of ours on an offered type goes, an offer joins the list",
         "# mine\n[Default Applications]\napplication/x-kelvanor-vbo=kelvanor.desktop\n"
         "text/plain=gedit.desktop\n\n[Added "
         "Associations]\napplication/x-kelvanor-vbo=a.desktop;\n",
         "# mine\n[Default Applications]\ntext/plain=gedit.desktop\n"
         "application/x-kelvanor-kln=kelvanor.desktop;\n\n"
         "[Added Associations]\napplication/x-kelvanor-vbo=a.desktop;kelvanor.desktop;\n"},
    };
    for (const auto& c : cases) {
        const std::string after = mime_apps_with_ours(c.before, ours());
        EXPECT_EQ(after, c.after) << c.name;
        // Registering on its own output must change nothing, or entries would pile up:
        // a.desktop;kelvanor.desktop; stays at two.
        EXPECT_EQ(mime_apps_with_ours(after, ours()), after) << c.name << ", registered again";
    }
}

TEST(MimeAppsList, RemovalTakesOnlyOurEntriesAndTheGroupsItAdded) {
    const std::vector<std::string> entries{"kelvanor.desktop", "kelvanor-link.desktop"};
    const std::string others = "[Default Applications]\ntext/plain=gedit.desktop\n";
    // The round trip must restore the text exactly, including the blank line put before the added
    // group.
    EXPECT_EQ(mime_apps_without(mime_apps_with_ours(others, ours()), entries), others);
    // With nothing left, the result is nullopt and not an empty string.
    EXPECT_EQ(mime_apps_without(mime_apps_with_ours("", ours()), entries), std::nullopt);
    // The empty group stays because the input already had it.
    EXPECT_EQ(mime_apps_without("[Added Associations]\na/b=x.desktop;kelvanor.desktop;\n"
                                "[Default Applications]\n",
                                entries),
              "[Added Associations]\na/b=x.desktop;\n[Default Applications]\n");
}

}  // namespace
}  // namespace kelvanor::platform
