#pragma once
// The window's accessibility tree as Qt accessibility interfaces, so assistive technology reads
// the roles, states, values and labels elements declare.

namespace kui::detail {

struct WindowPlatform;

// Registers, once per process, the factory that gives platform windows their interface.
void install_accessibility_factory();
// Deletes the interfaces made for the window's elements.
void release_accessibility(WindowPlatform& platform);

}  // namespace kui::detail
