// What assistive technology learns of a text field: a field of one line is a text input, one
// that holds several lines (a text area of two rows or more, a code editor) a multi-line one.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

std::vector<kui::AccessRole> field_roles(const kui::Window& window) {
    std::vector<kui::AccessRole> roles;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::text_input ||
            node.info.role == kui::AccessRole::multi_line_text_input)
            roles.push_back(node.info.role);
    return roles;
}

TEST(InputRole, AFieldOfSeveralLinesIsAnnouncedAsAMultiLineTextInput) {
    struct Case {
        const char* name;
        InputWindow::Shape shape;
        kui::AccessRole role;
    };
    const Case cases[] = {
        {"one line", [](InputState s) { return std::move(s).default_value("lap"); },
         kui::AccessRole::text_input},
        {"a text area of one row", [](InputState s) { return std::move(s).multi_line(1, 1, 1); },
         kui::AccessRole::text_input},
        {"a text area of three rows",
         [](InputState s) { return std::move(s).multi_line(3, 3, 6).default_value("a\nb"); },
         kui::AccessRole::multi_line_text_input},
        {"a code editor", [](InputState s) { return std::move(s).code_editor("lua"); },
         kui::AccessRole::multi_line_text_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open(c.shape);
        EXPECT_EQ(field_roles(w.window()), std::vector<kui::AccessRole>{c.role});
    }
}

}  // namespace
}  // namespace orsolt::ui
