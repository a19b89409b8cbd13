/*
 * Translates Luau source into Lua text for LuaJIT, keeping the code on the lines of the script.
 * Source passes through the lexer and the parser, and the resulting tree is walked once, with text
 * handed to an emitter as the walk goes. Syntax that Lua lacks, such as `continue`, compound
 * assignment and if-expressions, is rewritten with gotos, temporaries and functions; operators
 * whose behaviour differs become calls to helpers bound by a prologue. Each function and loop also
 * gets a poll, so that limits are enforced while the script runs. Two stacks track the enclosing
 * functions and loops and must be pushed and popped in pairs.
 */
#include "telemetry-lib/scripting/luau/lowering.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "scripting/luau/name_mentions.hpp"
#include "telemetry-lib/scripting/luau/lexer.hpp"
#include "telemetry-lib/scripting/luau/lua_emitter.hpp"
#include "telemetry-lib/scripting/luau/parser.hpp"

namespace kelvanor::telemetry::scripting::luau {
namespace {

// Binds the runtime helpers to locals of the chunk. Runs on line 1, in front of
// the user's first line.
constexpr std::string_view kPrologue =
    "local __k_h = ... ; local __k_enter, __k_check, __k_band, __k_len, __k_iter, __k_cat, "
    "__k_catn, __k_num, __k_idiv, __k_tostr, __k_select, __k_callm = __k_h.enter, __k_h.check, "
    "__k_h.band, __k_h.len, __k_h.iter, __k_h.cat, __k_h.catn, __k_h.num, __k_h.idiv, "
    "__k_h.tostr, __k_h.select, __k_h.callm ; "
    "local __k_c = __k_enter() ;";

// Every 1024th pass of a loop calls the runtime's check, which reads the clock
// and the cancellation flag and raises once either limit has passed. The
// counter is a function-local integer (the bit operation keeps it one in
// compiled code), so a poll costs three machine instructions.
constexpr std::string_view kLoopPoll =
    "__k_c = __k_band(__k_c + 1, 1023) if __k_c == 0 then __k_check() end ;";
// Gives every function its own `__k_c`, which the loop polls inside it count up. The prologue ends
// with the same statement, so loops at the top level of the chunk have a counter too.
constexpr std::string_view kEntryPoll = "local __k_c = __k_enter() ;";

// Operands per concatenation helper call; longer chains nest one call per group.
constexpr std::size_t kConcatGroup = 64;

// LuaJIT reserves this word; Luau does not.
bool is_lua_only_keyword(std::string_view name) {
    return name == "goto";
}

// Renames variables that would clash with the helpers or with a reserved word. A script therefore
// cannot shadow `__k_num` or a temporary. Every place that writes a variable has to go through
// here, or a declaration and its uses would get different names. Field names are not renamed,
// since they are keys visible at run time.
std::string identifier(const std::string& name) {
    if (name.starts_with(kInternalPrefix) || is_lua_only_keyword(name))
        return std::string(kRenamedPrefix) + name;
    return name;
}

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
            out += c;
        } else {
            // Three digits are always written, because a shorter escape would swallow a digit that
            // follows: a zero byte before "1" becomes \0001. A newline becomes \010, so a literal
            // never adds a line to the output.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(byte));
            out += buf;
        }
    }
    out += '"';
    return out;
}

std::string number_literal(double value) {
    // A literal such as 1e999 overflows to infinity when it is read, and Lua has no literal for
    // that value.
    if (std::isinf(value))
        return "(1/0)";
    char buf[64];
    // Writes the shortest text that reads back as the same double, independent of the locale: 0.1
    // stays 0.1 and 100000 may become 1e+05. The longest such text fits easily into the buffer.
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

bool block_has_continue(const Block& block);

// Finds a `continue` that belongs to the loop being written. It looks into do and if blocks only,
// so a loop gets a label just when one of its own statements jumps to it.
bool stmt_has_continue(const Stmt& s) {
    switch (s.kind) {
        case StmtKind::Continue:
            return true;
        case StmtKind::Do:
        case StmtKind::If:
            for (const auto& b : s.blocks) {
                if (block_has_continue(b))
                    return true;
            }
            return false;
        default:
            return false;  // loops own their continues; functions cannot continue
    }
}

bool block_has_continue(const Block& block) {
    for (const auto& s : block.statements) {
        if (stmt_has_continue(*s))
            return true;
    }
    return false;
}

// What a `...` means at the current point. The top of the stack describes the function whose body
// is being written.
struct FunctionContext {
    bool vararg = false;
    bool main = false;  // the chunk itself, whose first argument is the helper table
};

// Holds the state of one translation and is used once. The methods append text in the order it has
// to appear, so the order of calls inside them is the order of the output.
class Lowering {
  public:
    std::string run(const Chunk& chunk) {
        out_.put_at(1, kPrologue);
        // The chunk counts as a vararg function, and this entry stays on the stack throughout, so
        // functions_.back() is valid everywhere below.
        functions_.push_back({true, true});
        block(chunk.body);
        out_.at(chunk.body.end_line);
        return out_.take();
    }

  private:
    LuaEmitter out_;
    std::vector<FunctionContext> functions_;
    // Innermost loop last, with an empty entry for a loop that contains no `continue`. The stack
    // is emptied while a nested function is written.
    std::vector<std::string> continue_labels_;
    int counter_ = 0;

    // The counter never goes back, so names stay distinct throughout the chunk, even for nested
    // loops. The prefix is one that identifier() keeps away from script variables.
    std::string fresh(std::string_view stem) {
        return std::string(kInternalPrefix) + std::string(stem) + std::to_string(++counter_);
    }

    void put(std::string_view piece) { out_.put(piece); }
    void put_at(std::uint32_t line, std::string_view piece) { out_.put_at(line, piece); }

    // --- statements ----------------------------------------------------------

    void block(const Block& b, const std::vector<std::string>* hoisted = nullptr) {
        // The hoisted names concern only the direct statements of a repeat body. Nested blocks are
        // written without them, so their locals stay locals.
        for (const auto& s : b.statements)
            statement(*s, hoisted);
    }

    void end_at(const Block& b) { put_at(b.end_line, "end"); }

    void statement(const Stmt& s, const std::vector<std::string>* hoisted) {
        // Moves the output to the statement's source line first, so that an error raised while it
        // runs points to the right line of the script.
        out_.at(s.line);
        switch (s.kind) {
            case StmtKind::Expression:
                expr(*s.values[0]);
                break;
            case StmtKind::Local:
                local_statement(s, hoisted != nullptr);
                break;
            case StmtKind::Assign:
                assign_statement(s);
                break;
            case StmtKind::Compound:
                compound_statement(s);
                break;
            case StmtKind::Do:
                put("do");
                block(s.blocks[0]);
                end_at(s.blocks[0]);
                break;
            case StmtKind::While:
                put("while");
                expr(*s.condition);
                put("do");
                loop_body(s.blocks[0]);
                end_at(s.blocks[0]);
                break;
            case StmtKind::Repeat:
                repeat_statement(s);
                break;
            case StmtKind::If:
                if_statement(s);
                break;
            case StmtKind::NumericFor:
                put("for");
                put(identifier(s.names[0]));
                put("=");
                for_bounds(s.values);
                put("do");
                loop_body(s.blocks[0]);
                end_at(s.blocks[0]);
                break;
            case StmtKind::GenericFor:
                put("for");
                name_list(s.names);
                // The helper receives the whole expression list, so the script may pass an
                // iterator triple or a single value to iterate over.
                put("in __k_iter (");
                expr_list(s.values);
                put(") do");
                loop_body(s.blocks[0]);
                end_at(s.blocks[0]);
                break;
            case StmtKind::Function:
                // Written as a plain assignment, which works alike for a name and for a field
                // path: `function a.b() end` becomes `a.b = function() ... end`.
                target(*s.targets[0]);
                put("=");
                function_expression(*s.function);
                break;
            case StmtKind::LocalFunction:
                // In a hoisted body the name is declared already, so the function is only
                // assigned. Both forms have the name in scope inside the function body, which
                // recursion needs.
                if (hoisted) {
                    put(identifier(s.names[0]));
                    put("= function");
                } else {
                    put("local function");
                    put(identifier(s.names[0]));
                }
                function_parts(*s.function);
                break;
            case StmtKind::Return:
                return_statement(s);
                break;
            case StmtKind::Break:
                // Lua 5.1 accepts `break` only as the last statement of a block. Its own small
                // block meets that rule whatever follows.
                put("do break end");
                break;
            case StmtKind::Continue:
                // Reads the top of the stack unchecked, so the tree must contain `continue` only
                // inside a loop of the same function.
                put("goto " + continue_labels_.back());
                break;
        }
        // The separator keeps a following statement that starts with a bracket from being read as
        // a call of this one.
        put(";");
    }

    void name_list(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i)
                put(",");
            put(identifier(names[i]));
        }
    }

    void local_statement(const Stmt& s, bool hoisted) {
        // One name with one if-expression needs no function call: the branches assign directly.
        // Other shapes go through if_expression().
        if (s.names.size() == 1 && s.values.size() == 1 && s.values[0]->kind == ExprKind::IfElse) {
            const std::string name = identifier(s.names[0]);
            if (hoisted) {
                assign_if(name, *s.values[0]);
            } else if (!mentions(*s.values[0], s.names[0])) {
                put("local " + name + " ;");
                assign_if(name, *s.values[0]);
            } else {
                std::string temp = fresh("t");
                put("local " + temp + " ;");
                assign_if(temp, *s.values[0]);
                put("local " + name + " = " + temp);
            }
            return;
        }
        if (!hoisted)
            put("local");
        name_list(s.names);
        if (!s.values.empty()) {
            put("=");
            expr_list(s.values);
        } else if (hoisted) {
            // The declaration was moved to the top of the body, so a bare `local x` has to clear
            // the name itself; an earlier local of the same name may have left a value in it.
            put("= nil");
        }
    }

    // Assigns one if-expression's value to a plain name, branch by branch, so
    // that only the chosen branch is evaluated.
    void assign_if(const std::string& name, const Expr& e) {
        // The list holds condition and value pairs followed by the else value, so its length is
        // odd. With five entries the pairs are 0, 1 and 2, 3, and entry 4 is the else.
        for (std::size_t i = 0; i + 1 < e.list.size(); i += 2) {
            put(i == 0 ? "if" : "elseif");
            expr(*e.list[i]);
            put("then");
            assign_value(name, *e.list[i + 1]);
        }
        put("else");
        assign_value(name, *e.list.back());
        put("end");
    }

    void assign_value(const std::string& name, const Expr& value) {
        // A nested if-expression becomes a nested if statement on the same name, again without a
        // function call.
        if (value.kind == ExprKind::IfElse) {
            assign_if(name, value);
            return;
        }
        put(name + " =");
        expr(value);
        put(";");
    }

    void assign_statement(const Stmt& s) {
        // Applies only to a plain variable, because assign_if() repeats the target in every
        // branch; repeating `f().x` that way would write its object expression several times.
        if (s.targets.size() == 1 && s.values.size() == 1 && s.targets[0]->kind == ExprKind::Name &&
            s.values[0]->kind == ExprKind::IfElse) {
            assign_if(identifier(s.targets[0]->text), *s.values[0]);
            return;
        }
        for (std::size_t i = 0; i < s.targets.size(); ++i) {
            if (i)
                put(",");
            target(*s.targets[i]);
        }
        put("=");
        expr_list(s.values);
    }

    void target(const Expr& e) { expr(e); }

    // `a op= v` evaluates the object and key of `a` once.
    void compound_statement(const Stmt& s) {
        const Expr& t = *s.targets[0];
        const Expr& value = *s.values[0];
        // A variable has no object or key to evaluate, so it can be named twice: `n += 1` becomes
        // `n = (__k_num(n) + (1))`.
        if (t.kind == ExprKind::Name) {
            std::string name = identifier(t.text);
            put(name + " =");
            combine(s.op, name, value);
            return;
        }
        // The do block confines the two temporaries, so their fixed names can be used again by the
        // next statement. `t[f()] += 1` stores t and f() first, then reads and writes
        // `__k_o[__k_i]`, calling f only once.
        put("do local __k_o");
        if (t.kind == ExprKind::Index)
            put(", __k_i");
        put("=");
        expr(*t.a);
        std::string place;
        if (t.kind == ExprKind::Index) {
            put(",");
            expr(*t.b);
            place = "__k_o[__k_i]";
        } else {
            place = field_access("__k_o", t.text);
        }
        put(";");
        put(place + " =");
        combine(s.op, place, value);
        put("end");
    }

    void combine(const std::string& op, const std::string& current, const Expr& value) {
        if (op == "..") {
            put("(__k_cat(" + current + ",");
            expr(value);
            put("))");
        } else if (op == "//") {
            put("(__k_idiv(" + current + ",");
            expr(value);
            put("))");
        } else {
            // The brackets around the right side keep it whole: `x *= y + 1` must multiply by the
            // sum, while `x * y + 1` would not.
            put("(__k_num(" + current + ") " + op + " (");
            operand(value);
            put("))");
        }
    }

    void loop_body(const Block& body) {
        put(kLoopPoll);
        if (!block_has_continue(body)) {
            // An empty label keeps the stack one entry deep per loop. It is never written, as no
            // `continue` refers to this loop.
            continue_labels_.push_back({});
            block(body);
            continue_labels_.pop_back();
            return;
        }
        std::string label = fresh("continue");
        continue_labels_.push_back(label);
        // The inner block ends before the label, so the goto leaves the scope of the body's
        // locals. Lua refuses a goto that jumps into the scope of a local.
        put("do");
        block(body);
        put("end ::" + label + "::");
        continue_labels_.pop_back();
    }

    // `continue` inside repeat-until jumps to a label in front of `until`, which
    // must see the body's locals; declaring them at the top of the body keeps the
    // jump out of any local's scope.
    void repeat_statement(const Stmt& s) {
        const Block& body = s.blocks[0];
        put("repeat");
        put(kLoopPoll);
        if (!block_has_continue(body)) {
            continue_labels_.push_back({});
            block(body);
            continue_labels_.pop_back();
        } else {
            std::vector<std::string> names;
            // Only direct statements matter here: locals of nested blocks are out of scope at
            // `until` and at the label anyway.
            for (const auto& st : body.statements) {
                if (st->kind == StmtKind::Local || st->kind == StmtKind::LocalFunction) {
                    for (const auto& n : st->names)
                        names.push_back(n);
                }
            }
            if (!names.empty()) {
                put("local");
                name_list(names);
                put(";");
            }
            std::string label = fresh("continue");
            continue_labels_.push_back(label);
            // Passing the names turns the declarations in the body into assignments to the locals
            // just declared. A second `local` here would hide them from the condition.
            block(body, &names);
            put("::" + label + "::");
            continue_labels_.pop_back();
        }
        put_at(body.end_line, "until");
        expr(*s.condition);
    }

    void if_statement(const Stmt& s) {
        for (std::size_t i = 0; i < s.conditions.size(); ++i) {
            put(i == 0 ? "if" : "elseif");
            expr(*s.conditions[i]);
            put("then");
            block(s.blocks[i]);
            // Brings `elseif` or `else` to the line where the previous block ended. The last block
            // is left out, because end_at() does the same for its `end`.
            if (i + 1 < s.blocks.size())
                out_.at(s.blocks[i].end_line);
        }
        if (s.has_else) {
            put("else");
            block(s.blocks.back());
        }
        // With an else branch there is one more block than there are conditions, so the last block
        // is the else body; without one it is the last conditional body.
        end_at(s.blocks.back());
    }

    void return_statement(const Stmt& s) {
        if (s.values.size() == 1 && s.values[0]->kind == ExprKind::IfElse) {
            return_if(*s.values[0]);
            return;
        }
        // Like `break`, a Lua `return` has to end its block. There are no brackets round the list,
        // so a call at its end passes on all its results.
        put("do return");
        expr_list(s.values);
        put("end");
    }

    void return_if(const Expr& e) {
        for (std::size_t i = 0; i + 1 < e.list.size(); i += 2) {
            put(i == 0 ? "if" : "elseif");
            expr(*e.list[i]);
            put("then");
            return_value(*e.list[i + 1]);
        }
        put("else");
        return_value(*e.list.back());
        put("end");
    }

    void return_value(const Expr& value) {
        if (value.kind == ExprKind::IfElse) {
            return_if(value);
            return;
        }
        // An if-expression yields exactly one value, and the brackets cut a call with several
        // results down to its first.
        put("do return (");
        expr(value);
        put(") end");
    }

    // --- functions -----------------------------------------------------------

    void function_expression(const FunctionBody& f) {
        put("function");
        function_parts(f);
    }

    // Parameters, entry poll, body and `end` of a function.
    void function_parts(const FunctionBody& f) {
        put("(");
        name_list(f.params);
        if (f.vararg)
            put(f.params.empty() ? "..." : ", ...");
        put(")");
        // Has to come before the body, whose loops read `__k_c`.
        put(kEntryPoll);
        functions_.push_back({f.vararg, false});
        std::vector<std::string> saved_labels;
        // A goto cannot leave its function, so the body starts without any loop labels and the
        // outer ones return afterwards. A `continue` inside the function can then only find a loop
        // of that function.
        saved_labels.swap(continue_labels_);
        block(f.body);
        continue_labels_.swap(saved_labels);
        functions_.pop_back();
        end_at(f.body);
    }

    // --- expressions ---------------------------------------------------------

    // The VM runs a loop with a zero step as an ascending one, forever; a
    // zero step counts as descending here, so `for i = 1, 10, 0` runs zero
    // times. The runtime's step() turns 0 into -0, which the VM takes as
    // descending; a step written as a nonzero number needs no call.
    void for_bounds(const ExprList& values) {
        // Without a third value the step is 1. A literal step such as -1 in `for i = 10, 1, -1` is
        // known not to be zero and keeps the plain form, which spares the helper call.
        if (values.size() < 3 || is_nonzero_number(*values[2])) {
            expr_list(values);
            return;
        }
        expr(*values[0]);
        put(",");
        expr(*values[1]);
        put(", __k_h.step(");
        expr(*values[2]);
        put(")");
    }

    static bool is_nonzero_number(const Expr& e) {
        // Looks through minus signs, since -1 is stored as a unary minus over the number 1.
        // Anything not recognised, even a bracketed number, gives false and merely costs a call to
        // the step helper.
        if (e.kind == ExprKind::Unary && e.text == "-" && e.a)
            return is_nonzero_number(*e.a);
        return e.kind == ExprKind::Number && e.number != 0 && !std::isnan(e.number);
    }

    void expr_list(const ExprList& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i)
                put(",");
            expr(*list[i]);
        }
    }

    static std::string field_access(const std::string& object, const std::string& name) {
        // `t.goto` is a syntax error for LuaJIT, while `t["goto"]` reads the same key. The key
        // itself must not be renamed, because other code may look it up.
        if (is_lua_only_keyword(name))
            return object + "[\"" + name + "\"]";
        return object + "." + name;
    }

    void expr(const Expr& e) {
        out_.at(e.line);
        switch (e.kind) {
            case ExprKind::Nil:
                put("nil");
                break;
            case ExprKind::True:
                put("true");
                break;
            case ExprKind::False:
                put("false");
                break;
            case ExprKind::Number:
                put(number_literal(e.number));
                break;
            case ExprKind::String:
                put(quoted(e.text));
                break;
            case ExprKind::Vararg:
                // At the top level `...` starts with the helper table, so the script's own
                // arguments begin at position 2. Other functions pass their arguments on
                // unchanged.
                put(functions_.back().main ? "__k_select(2, ...)" : "...");
                break;
            case ExprKind::Function:
                function_expression(*e.function);
                break;
            case ExprKind::Table:
                table(e);
                break;
            case ExprKind::Name:
                put(identifier(e.text));
                break;
            case ExprKind::Field:
            case ExprKind::Index:
            case ExprKind::Call:
                suffix_chain(e);
                break;
            case ExprKind::MethodCall:
                if (is_lua_only_keyword(e.text)) {
                    // The method name cannot follow a colon here, so a helper receives the object
                    // and the name. The call has no brackets round it, as they would drop all
                    // results but the first and could not stand as a statement.
                    put("__k_callm(");
                    expr(*e.a);
                    put(", " + quoted(e.text));
                    for (const auto& arg : e.list) {
                        put(",");
                        expr(*arg);
                    }
                    put(")");
                } else {
                    suffix_chain(e);
                }
                break;
            case ExprKind::Unary:
                if (e.text == "#") {
                    put("(__k_len(");
                    expr(*e.a);
                    put("))");
                } else if (e.text == "-") {
                    put(e.text);
                    operand(*e.a);
                } else {
                    put(e.text);
                    expr(*e.a);
                }
                break;
            case ExprKind::Binary:
                binary(e);
                break;
            case ExprKind::Paren:
                put("(");
                expr(*e.a);
                put(")");
                break;
            case ExprKind::IfElse:
                if_expression(e);
                break;
            case ExprKind::Interpolated:
                interpolated(e);
                break;
        }
    }

    // A method call whose name is reserved is not a suffix: its helper call wraps the object
    // instead of following it. It ends the chain and is written as the base.
    static bool is_suffix(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Field:
            case ExprKind::Index:
            case ExprKind::Call:
                return true;
            case ExprKind::MethodCall:
                return !is_lua_only_keyword(e.text);
            default:
                return false;
        }
    }

    // `a.b[c](d):e()` is written in one loop from its base outwards: long
    // suffix chains would otherwise recurse once per suffix.
    void suffix_chain(const Expr& e) {
        // Links are collected from the outside in and written in reverse. For `a.b[c](d)` the
        // chain is call, index, field with base `a`, and the output follows as `.b`, `[c]`, `(d)`.
        std::vector<const Expr*> chain{&e};
        const Expr* base = e.a.get();
        while (is_suffix(*base)) {
            out_.at(base->line);
            chain.push_back(base);
            base = base->a.get();
        }
        expr(*base);
        for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
            suffix(**link);
        }
    }

    // The part of a suffix expression after its object.
    void suffix(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Field:
                out_.at(e.op_line);
                if (is_lua_only_keyword(e.text)) {
                    put("[\"" + e.text + "\"]");
                } else {
                    put("." + e.text);
                }
                break;
            case ExprKind::Index:
                out_.at(e.op_line);
                put("[");
                expr(*e.b);
                put("]");
                break;
            case ExprKind::Call:
                put("(");
                expr_list(e.list);
                put(")");
                break;
            default:  // a method call
                out_.at(e.op_line);
                put(":" + e.text + "(");
                expr_list(e.list);
                put(")");
                break;
        }
    }

    // Concatenation is right-associative and written by its own rule.
    static bool is_left_chain_link(const Expr& e) {
        // `..` is kept out because its tree leans to the right and it has to go through the
        // concatenation helpers.
        return e.kind == ExprKind::Binary && e.text != "..";
    }

    // Helper calls stand in parentheses: never a tail call, so an error they
    // raise names the script's line.
    //
    // Operators keep Luau's precedence, which is Lua's, and the tree mirrors
    // it, so they need no parentheses of their own (which would count against
    // the VM's nesting limit on long chains).
    static bool is_arithmetic(const std::string& op) {
        return op == "+" || op == "-" || op == "*" || op == "/" || op == "%" || op == "^" ||
               op == "//";
    }

    // Numbers by construction (or what an operand's own metamethod made of
    // them): these skip the runtime's operand check.
    static bool is_number_valued(const Expr& e) {
        // Decided from the shape of the tree alone. A name, a call or a string gives false, so its
        // value is checked when the script runs.
        switch (e.kind) {
            case ExprKind::Number:
                return true;
            case ExprKind::Unary:
                return e.text == "-";
            case ExprKind::Binary:
                return is_arithmetic(e.text);
            case ExprKind::Paren:
                return is_number_valued(*e.a);
            default:
                return false;
        }
    }

    // An operand of + - * / % ^ or unary minus goes through the runtime's
    // check, which refuses the strings Luau does not read as numbers.
    void operand(const Expr& e) {
        if (is_number_valued(e)) {
            expr(e);
            return;
        }
        put("__k_num(");
        expr(e);
        put(")");
    }

    // Floor division goes through its own helper, which checks its operands.
    static bool is_checked_arithmetic(const std::string& op) {
        return is_arithmetic(op) && op != "//";
    }

    void binary(const Expr& e) {
        if (e.text == "..") {
            concatenation(e);
            return;
        }
        // A left-leaning chain (a + b // c - d ...) is written in one loop:
        // long sums would otherwise recurse once per operator.
        std::vector<const Expr*> chain{&e};
        // A helper call opens in front of its left operand, so the openings are written on the way
        // down the chain, outermost first, and the loop below closes them innermost first. `a * b
        // // c` becomes `(__k_idiv(__k_num(a) * __k_num(b), c))`.
        if (e.text == "//")
            put("(__k_idiv(");
        const Expr* first = e.a.get();
        while (is_left_chain_link(*first)) {
            out_.at(first->line);
            if (first->text == "//")
                put("(__k_idiv(");
            chain.push_back(first);
            first = first->a.get();
        }
        // The innermost operator decides how the first operand is treated, because it is the one
        // applied to it. Comparisons and `and`/`or` take their operands unchecked.
        if (is_checked_arithmetic(chain.back()->text)) {
            operand(*first);
        } else {
            expr(*first);
        }
        for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
            const Expr& op = **link;
            out_.at(op.op_line);
            if (op.text == "//") {
                // The left side has already been written, so a comma, the right side and the
                // closing brackets complete the helper call.
                put(",");
                expr(*op.b);
                put("))");
            } else if (is_checked_arithmetic(op.text)) {
                put(op.text);
                operand(*op.b);
            } else {
                put(op.text);
                expr(*op.b);
            }
        }
    }

    // `a .. b .. c` is one chain (right-associative); long chains become one
    // helper call per group instead of one nested call per operand.
    void concatenation(const Expr& e) {
        // The tree leans to the right, so the walk follows `b` and collects each left side. There
        // is always one operator line fewer than there are operands.
        std::vector<const Expr*> operands;
        std::vector<std::uint32_t> op_lines;
        const Expr* link = &e;
        while (link->kind == ExprKind::Binary && link->text == "..") {
            operands.push_back(link->a.get());
            op_lines.push_back(link->op_line);
            link = link->b.get();
        }
        operands.push_back(link);
        concatenate_from(operands, op_lines, 0);
    }

    void concatenate_from(const std::vector<const Expr*>& operands,
                          const std::vector<std::uint32_t>& op_lines, std::size_t first) {
        std::size_t count = operands.size() - first;
        if (count == 1) {
            expr(*operands[first]);
            return;
        }
        // Two operands use the simpler helper; a longer group goes to the one that takes many.
        put(count == 2 ? "(__k_cat(" : "(__k_catn(");
        std::size_t last = std::min(operands.size(), first + kConcatGroup);
        for (std::size_t i = first; i < last; ++i) {
            if (i > first) {
                out_.at(op_lines[i - 1]);
                put(",");
            }
            // The last place of a full group holds the rest of the chain, which keeps the order
            // right-associative. With 130 operands the first call takes 0 to 62 and a nested call,
            // that one takes 63 to 125 and another, and the third takes 126 to 129.
            if (i + 1 == last && last < operands.size()) {
                concatenate_from(operands, op_lines, i);
            } else {
                expr(*operands[i]);
            }
        }
        put("))");
    }

    void table(const Expr& e) {
        put("{");
        for (const auto& item : e.items) {
            out_.at(item.line);
            switch (item.kind) {
                case TableItemKind::Positional:
                    break;
                case TableItemKind::Named:
                    if (is_lua_only_keyword(item.name)) {
                        put("[\"" + item.name + "\"] =");
                    } else {
                        // Keys are written as they are, without identifier(), because renaming one
                        // would change the table the script builds.
                        put(item.name + " =");
                    }
                    break;
                case TableItemKind::Keyed:
                    put("[");
                    expr(*item.key);
                    put("] =");
                    break;
            }
            expr(*item.value);
            // A comma after the last item is legal in Lua, and a call in that place still adds all
            // its results to the table.
            put(",");
        }
        put("}");
    }

    // An if-expression inside a larger expression runs as an immediately called
    // function, so that only the chosen branch is evaluated and a false or nil
    // branch value is kept.
    void if_expression(const Expr& e) {
        // A nested function cannot see the `...` of the function around it, so the arguments are
        // passed through when there are any to pass.
        bool vararg = functions_.back().vararg;
        put(vararg ? "(function(...)" : "(function()");
        // Inherits the main flag: at the top level the helper table is passed along with the
        // arguments, so `...` inside still has to skip it.
        functions_.push_back({vararg, functions_.back().main});
        return_if(e);
        functions_.pop_back();
        put(vararg ? "end)(...)" : "end)()");
    }

    void interpolated(const Expr& e) {
        // Without expressions there is a single text part, written as an ordinary string.
        if (e.list.empty()) {
            put(quoted(e.parts[0]));
            return;
        }
        put("(");
        bool first = true;
        auto joiner = [&] {
            if (!first)
                put("..");
            first = false;
        };
        // There is one text part more than there are expressions, so part i stands before
        // expression i. Empty parts are left out: the parts "a", "" around x give `("a" ..
        // __k_tostr(x))`. At least one expression is present, so the brackets are never empty.
        for (std::size_t i = 0; i < e.list.size(); ++i) {
            if (!e.parts[i].empty()) {
                joiner();
                put(quoted(e.parts[i]));
            }
            joiner();
            put("__k_tostr(");
            expr(*e.list[i]);
            put(")");
        }
        if (!e.parts.back().empty()) {
            joiner();
            put(quoted(e.parts.back()));
        }
        put(")");
    }
};

}  // namespace

std::string lower_chunk(const Chunk& chunk) {
    return Lowering().run(chunk);
}

// Each stage runs only if the one before it succeeded, and the first error is returned as it is.
// Lowering has no error path, so it relies on the parser to deliver a well-formed tree.
std::expected<std::string, SyntaxError> lower_luau_source(std::string_view source) {
    auto tokens = lex(source);
    if (!tokens)
        return std::unexpected(tokens.error());
    auto chunk = parse(std::move(*tokens));
    if (!chunk)
        return std::unexpected(chunk.error());
    return lower_chunk(*chunk);
}

}  // namespace kelvanor::telemetry::scripting::luau
