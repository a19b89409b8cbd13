#pragma once
// A window whose root renders whatever the test gives it.

#include <functional>

#include "support/test_app.hpp"
#include "ui-framework/ui.hpp"

namespace kui::testing {

struct Root {
    std::function<AnyElement(Window&, App&)> build;
    AnyElement render(Window& window, Context<Root>& cx) { return build(window, cx); }
};

inline WindowHandle open(TestApp& t, Size size, std::function<AnyElement(Window&, App&)> build) {
    return t.open_window<Root>(size,
                               [&](Window&, Context<Root>&) { return Root{std::move(build)}; });
}

}  // namespace kui::testing
