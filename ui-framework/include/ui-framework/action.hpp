#pragma once
// Actions: small value types with a qualified name ("ui::Cancel") that key bindings, menus and
// code send to the focused element, where listeners registered for the action's type run.
//
//   struct Cancel : ActionOf<Cancel> { static constexpr std::string_view action_name =
//   "ui::Cancel"; }; struct Confirm : ActionOf<Confirm> {
//       static constexpr std::string_view action_name = "ui::Confirm";
//       static constexpr bool builds_from_json = false;  // carries data a key-binding file cannot
//       give bool secondary = false; friend bool operator==(const Confirm&, const Confirm&) =
//       default;
//   };
//
// An action without data is built from any JSON; one with `from_json(const nlohmann::json&)`
// (returning std::expected<A, UiError>) is built by it; one that says `builds_from_json = false`
// is refused with "<name> cannot be built from JSON".

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "ui-framework/error.hpp"

namespace kui {

class App;

class Action {
  public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    virtual std::type_index type_id() const = 0;
    virtual std::unique_ptr<Action> boxed_clone() const = 0;
    // The same type with equal data.
    virtual bool equals(const Action& other) const = 0;
};

template <class A>
class ActionOf : public Action {
  public:
    std::string_view name() const override { return A::action_name; }
    std::type_index type_id() const override { return std::type_index(typeid(A)); }
    std::unique_ptr<Action> boxed_clone() const override {
        return std::make_unique<A>(static_cast<const A&>(*this));
    }
    bool equals(const Action& other) const override {
        return other.type_id() == type_id() &&
               static_cast<const A&>(*this) == static_cast<const A&>(other);
    }
    // Actions without data are all equal; actions with data default their own operator==.
    friend bool operator==(const ActionOf&, const ActionOf&) { return true; }
};

using ActionBuilder =
    std::function<std::expected<std::unique_ptr<Action>, UiError>(const nlohmann::json&)>;

// What is known of a registered action type.
struct ActionRegistration {
    std::string name;
    std::type_index type = std::type_index(typeid(void));
    ActionBuilder build;
};

class ActionRegistry {
  public:
    // A later registration of the same name replaces the earlier one.
    void add(ActionRegistration registration);
    // Refuses unknown names and the failures of the action's own builder.
    std::expected<std::unique_ptr<Action>, UiError> build(std::string_view name,
                                                          const nlohmann::json& data) const;
    const ActionRegistration* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    std::map<std::string, ActionRegistration, std::less<>> by_name_;
};

template <class A>
concept ActionFromJson = requires(const nlohmann::json& j) {
    { A::from_json(j) } -> std::same_as<std::expected<A, UiError>>;
};

template <class A>
constexpr bool refuses_json() {
    if constexpr (requires { A::builds_from_json; })
        return !A::builds_from_json;
    else
        return false;
}

template <class A>
ActionRegistration action_registration() {
    ActionRegistration r{std::string(A::action_name), std::type_index(typeid(A)), nullptr};
    if constexpr (ActionFromJson<A>) {
        r.build = [](const nlohmann::json& j) -> std::expected<std::unique_ptr<Action>, UiError> {
            auto a = A::from_json(j);
            if (!a)
                return std::unexpected(a.error());
            return std::make_unique<A>(std::move(*a));
        };
    } else if constexpr (refuses_json<A>()) {
        r.build = [](const nlohmann::json&) -> std::expected<std::unique_ptr<Action>, UiError> {
            return std::unexpected(
                UiError{std::string(A::action_name) + " cannot be built from JSON"});
        };
    } else {
        r.build = [](const nlohmann::json&) -> std::expected<std::unique_ptr<Action>, UiError> {
            return std::make_unique<A>();
        };
    }
    return r;
}

}  // namespace kui
