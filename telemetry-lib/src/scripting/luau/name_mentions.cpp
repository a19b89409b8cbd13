/*
 * Walks a syntax tree to tell whether it uses one particular variable, treating any nested
 * declaration of the same name as a different variable. mentions() handles expressions and passes
 * function bodies to function_mentions(), which goes through block_mentions() and
 * statement_mentions() and comes back to mentions() for the expressions found there. The search
 * stops at the first use. Scope is followed by order alone: a block is read from top to bottom,
 * and the walk leaves it once a local takes over the name.
 */
#include "scripting/luau/name_mentions.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor::telemetry::scripting::luau {
namespace {

bool block_mentions(const Block& block, const std::string& name, const Expr* tail);

// Empty entries are skipped and an empty list gives false, so callers can pass lists that a
// statement kind leaves unfilled.
bool list_mentions(const ExprList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ExprPtr& e) { return e && mentions(*e, name); });
}

bool declares(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A method's parameters include its "self".
bool function_mentions(const FunctionBody& f, const std::string& name) {
    // A parameter of the same name covers the whole body, so nothing inside can reach the outer
    // variable.
    if (declares(f.params, name))
        return false;
    return block_mentions(f.body, name, nullptr);
}

// The loop variables exist in the body only. The header is therefore searched separately by the
// caller: in `for x = x, 3 do` the start value still counts as a use of the outer `x`.
bool loop_body_mentions(const Stmt& s, const std::string& name) {
    return !declares(s.names, name) && block_mentions(s.blocks[0], name, nullptr);
}

bool statement_mentions(const Stmt& s, const std::string& name) {
    switch (s.kind) {
        case StmtKind::Expression:
        case StmtKind::Local:
        case StmtKind::Assign:
        case StmtKind::Compound:
        case StmtKind::Return:
            // Targets count as well as values, so a plain write such as `x = 1` is a mention.
            return list_mentions(s.targets, name) || list_mentions(s.values, name);
        case StmtKind::Do:
            return block_mentions(s.blocks[0], name, nullptr);
        case StmtKind::While:
            return mentions(*s.condition, name) || block_mentions(s.blocks[0], name, nullptr);
        case StmtKind::Repeat:
            // The condition sees the body's locals.
            return block_mentions(s.blocks[0], name, s.condition.get());
        case StmtKind::If:
            return list_mentions(s.conditions, name) ||
                   std::any_of(s.blocks.begin(), s.blocks.end(),
                               [&](const Block& b) { return block_mentions(b, name, nullptr); });
        case StmtKind::NumericFor:
        case StmtKind::GenericFor:
            return list_mentions(s.values, name) || loop_body_mentions(s, name);
        case StmtKind::Function:
            return list_mentions(s.targets, name) || function_mentions(*s.function, name);
        case StmtKind::LocalFunction:
            // The function's own name is the new local, in scope in its body.
            return s.names[0] != name && function_mentions(*s.function, name);
        case StmtKind::Break:
        case StmtKind::Continue:
            return false;
    }
    return false;
}

// The statements in order, then `tail` (a repeat's condition) in the
// block's scope; a local of the same name hides the variable from there on.
bool block_mentions(const Block& block, const std::string& name, const Expr* tail) {
    for (const auto& s : block.statements) {
        if (statement_mentions(*s, name))
            return true;
        // Tested after the statement itself has been searched, because a local's values are
        // evaluated before its name exists: `local x = x + 1` is a use, while `local x = 1
        // print(x)` ends the walk with false before the call is looked at.
        bool hides = (s->kind == StmtKind::Local && declares(s->names, name)) ||
                     (s->kind == StmtKind::LocalFunction && s->names[0] == name);
        if (hides)
            return false;
    }
    return tail && mentions(*tail, name);
}

}  // namespace

bool mentions(const Expr& e, const std::string& name) {
    if (e.kind == ExprKind::Name)
        return e.text == name;
    if (e.kind == ExprKind::Function)
        return e.function && function_mentions(*e.function, name);
    if ((e.a && mentions(*e.a, name)) || (e.b && mentions(*e.b, name)))
        return true;
    for (const auto& item : e.items) {
        if ((item.key && mentions(*item.key, name)) || (item.value && mentions(*item.value, name)))
            return true;
    }
    return list_mentions(e.list, name);
}

}  // namespace kelvanor::telemetry::scripting::luau
