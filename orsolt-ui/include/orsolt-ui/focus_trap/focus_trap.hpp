#pragma once
// Focus traps keep keyboard focus inside a container (a dialog panel, the sheet panel). A trap is
// passive: each time it is laid out it announces its container's focus handle to the app-wide
// FocusTrapManager, and the window root's Tab handling asks the manager which trap holds the
// focus before it moves on.

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/focus.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace orsolt::ui {

// Keyed by the path of element ids from the window root down to the trap element. The hash is
// seeded at random per process, so nothing may rely on the order of the traps.
struct FocusTrapKeyHash {
    std::size_t seed;
    std::size_t operator()(const kui::GlobalElementId& id) const;
};

class FocusTrapManager {
  public:
    FocusTrapManager();

    // Records (or refreshes) a trap laid out this frame and forgets traps whose focus handle has
    // been released.
    void register_trap(const kui::GlobalElementId& id, const kui::FocusHandle& handle);
    // The container handle of the trap that holds the window's focus, if any. A window of an app
    // whose kit was never initialised has no manager: a bug that stops the program.
    static std::optional<kui::FocusHandle> active_trap(kui::Window& window, kui::App& app);

    std::size_t size() const { return traps_.size(); }

  private:
    std::unordered_map<kui::GlobalElementId, kui::WeakFocusHandle, FocusTrapKeyHash> traps_;
};

// A container made a trap. The container tracks `focus_handle` (focus_trap sets that up), so
// focusing the handle focuses the container.
class FocusTrapElement final : public kui::Element {
  public:
    FocusTrapElement(kui::AnyElement container, kui::SharedString id,
                     kui::FocusHandle focus_handle);

    std::optional<kui::ElementId> element_id() const override { return id_; }
    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override;
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;

  private:
    kui::AnyElement container_;
    kui::FocusHandle focus_handle_;
    kui::ElementId id_;
};

FocusTrapElement focus_trap(kui::Div container, kui::SharedString id,
                            const kui::FocusHandle& focus_handle);

}  // namespace orsolt::ui
