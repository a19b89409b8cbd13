#pragma once
// A readiness gate for background work a view starts: the view keeps the owner and activates it
// when its condition holds; every task waiting on the gate wakes within about 25 ms, with no
// polling of its own. The watching runs on a UI timer, one tick every 25 ms while the gate is
// pending, and stops once it is activated or abandoned.

#include "kelvanor-application/activation/activation.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct ActivationGate {
    application::Activation owner;
    application::ActivationWaiter waiter;
};

ActivationGate start_activation_gate(kui::App& app);

}  // namespace kelvanor::desk
