/*
 * Builds a syntax tree from a token vector by recursive descent. One cursor moves forward through
 * the tokens, with at most two tokens of lookahead; statement methods call parse_block() and
 * parse_expr(), and finished nodes are moved up into their parents. Type annotations are checked
 * for syntax and leave nothing in the tree. Loop, vararg and nesting state is kept in members and
 * put back when a construct ends, so the order of saving and restoring matters. The first error
 * throws ParseFailure, which parse() turns into the returned error, so a caller gets a whole tree
 * or none.
 */
#include "telemetry-lib/scripting/luau/parser.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "scripting/luau/name_mentions.hpp"

namespace kelvanor::telemetry::scripting::luau {
namespace {

// Raised inside the parser only; parse() turns it into a SyntaxError.
struct ParseFailure {
    SyntaxError error;
};

// How strongly an operator holds the operand on each side. parse_expr() takes an operator only
// while `left` is above its limit, then parses the right operand with `right` as the new limit.
// Equal numbers therefore group to the left, and a `right` below `left` groups to the right.
struct BinaryPriority {
    std::string_view op;
    int left;
    int right;
};

// With `a - b - c`, the right operand is parsed with limit 6, the second `-` has left 6 and is
// refused there, and the result is `(a - b) - c`. With `2 ^ 3 ^ 2` the limit is 9, the second `^`
// has left 10 and is taken, giving `2 ^ (3 ^ 2)`.
constexpr std::array<BinaryPriority, 16> kBinary = {{
    {"or", 1, 1},
    {"and", 2, 2},
    {"<", 3, 3},
    {">", 3, 3},
    {"<=", 3, 3},
    {">=", 3, 3},
    {"~=", 3, 3},
    {"==", 3, 3},
    {"..", 5, 4},
    {"+", 6, 6},
    {"-", 6, 6},
    {"*", 7, 7},
    {"/", 7, 7},
    {"//", 7, 7},
    {"%", 7, 7},
    {"^", 10, 9},
}};
// Lies between `*` (7) and `^` (10): `-x * y` becomes `(-x) * y`, but `-x ^ 2` becomes `-(x ^ 2)`.
constexpr int kUnaryPriority = 8;

// Each entry must end in "=", since parse_expression_statement() drops the last character to get
// the plain operator.
constexpr std::array<std::string_view, 8> kCompound = {
    "+=", "-=", "*=", "/=", "//=", "%=", "^=", "..="};

// Deepest nesting of blocks and expressions before the parser refuses the input.
constexpr int kMaxDepth = 200;
// Longest run of operator and suffix links nested in one expression: long sums
// are ordinary, but every link nests the tree one level deeper for the passes
// that walk it recursively.
constexpr int kMaxChainLinks = 10000;

// Holds the state of a single parse. A throw leaves the cursor and some of the counters where they
// stood, so an instance is not to be used again; parse() makes a new one for each call.
class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // parse_block() also stops at `end`, `else`, `elseif` and `until`. At the top level nothing is
    // open for them to close, so anything but the end of input is an error here.
    Chunk parse_chunk() {
        Chunk chunk;
        chunk.body = parse_block();
        if (cur().kind != TokenKind::Eof)
            fail_expected("<eof>");
        chunk.body.end_line = cur().line;
        return chunk;
    }

  private:
    // Must not be empty and must finish with an Eof token, because cur() indexes it unchecked and
    // several loops stop only on Eof. Its size does not change during the parse, so references
    // obtained from cur() stay valid after next().
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    // Number of loops open around the cursor within the current function; zero means that `break`
    // and `continue` are refused.
    int loop_depth_ = 0;
    // One entry per open function, innermost last. Pushes and pops are paired and the chunk's
    // entry stays, so back() has a value to read.
    std::vector<bool> vararg_functions_{true};  // the chunk itself takes "..."
    int depth_ = 0;
    int chain_links_ = 0;

    // --- token helpers -------------------------------------------------------

    const Token& cur() const { return tokens_[pos_]; }
    // Clamped to the last token, so looking past the end yields that token again and not an access
    // out of range.
    const Token& ahead(std::size_t n = 1) const {
        return tokens_[std::min(pos_ + n, tokens_.size() - 1)];
    }
    // Stays on the last token once it is reached. A loop that skips tokens must therefore test for
    // Eof itself or it would spin.
    void next() {
        if (pos_ + 1 < tokens_.size())
            ++pos_;
    }

    // Compares the kind as well as the text, so a string literal holding `end` is not mistaken for
    // the keyword.
    static bool is(const Token& t, TokenKind kind, std::string_view text) {
        return t.kind == kind && t.text == text;
    }
    bool symbol(std::string_view s) const { return is(cur(), TokenKind::Symbol, s); }
    bool keyword(std::string_view k) const { return is(cur(), TokenKind::Keyword, k); }
    bool name(std::string_view n) const { return is(cur(), TokenKind::Name, n); }

    // Leaves the cursor alone when it returns false, which lets callers try several alternatives
    // in a row.
    bool accept_symbol(std::string_view s) {
        if (!symbol(s))
            return false;
        next();
        return true;
    }
    bool accept_keyword(std::string_view k) {
        if (!keyword(k))
            return false;
        next();
        return true;
    }

    static std::string describe(const Token& t) {
        switch (t.kind) {
            case TokenKind::Eof:
                return "<eof>";
            case TokenKind::String:
                return "\"" + t.text + "\"";
            case TokenKind::InterpSimple:
            case TokenKind::InterpBegin:
            case TokenKind::InterpMid:
            case TokenKind::InterpEnd:
                return "interpolated string";
            default:
                return "'" + t.text + "'";
        }
    }

    // Reports the line of the current token, so a caller has to fail before moving past the token
    // it wants to blame.
    [[noreturn]] void fail(std::string message) const {
        throw ParseFailure{SyntaxError{cur().line, std::move(message)}};
    }
    // Composes messages such as "Expected 'then' when parsing if statement, got <eof>". With an
    // empty context the middle part is left out.
    [[noreturn]] void fail_expected(std::string_view what, std::string_view context = {}) const {
        std::string message = "Expected " + std::string(what);
        if (!context.empty())
            message += " when parsing " + std::string(context);
        fail(message + ", got " + describe(cur()));
    }

    void expect_symbol(std::string_view s, std::string_view context) {
        if (!accept_symbol(s))
            fail_expected("'" + std::string(s) + "'", context);
    }
    void expect_keyword(std::string_view k, std::string_view context) {
        if (!accept_keyword(k))
            fail_expected("'" + std::string(k) + "'", context);
    }

    // A closing token, named after the construct that it closes.
    void expect_match(std::string_view close, std::string_view open, const Token& opener) {
        // Closing brackets are symbols and `end` and `until` are keywords, so the text decides
        // which kind to look for. The callers that pass ">" do so after accept_close_angle() has
        // already failed, and use this method just to raise the error that names the opener.
        bool found = close == "}" || close == ")" || close == "]" ? symbol(close) : keyword(close);
        if (found) {
            next();
            return;
        }
        std::string where = opener.line == cur().line ? "at column " + std::to_string(opener.column)
                                                      : "at line " + std::to_string(opener.line);
        fail("Expected '" + std::string(close) + "' (to close '" + std::string(open) + "' " +
             where + "), got " + describe(cur()));
    }

    // Keywords have their own token kind and are refused here. `type`, `export` and `continue` are
    // matched as Name tokens elsewhere in the parser, so they can serve as ordinary identifiers.
    std::string expect_name(std::string_view context) {
        if (cur().kind != TokenKind::Name)
            fail_expected("identifier", context);
        std::string n = cur().text;
        next();
        return n;
    }

    // Counts nested calls of parse_block(), parse_expr(), parse_suffixed() and parse_type(), which
    // keeps hostile or generated input from exhausting the call stack. A pair of parentheses costs
    // two levels: in a top-level `return`, a number inside 99 pairs reaches 1 + 2 * 99 + 1 = 200
    // and passes, and one more pair is refused.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            // If this throws, the destructor does not run and the count stays raised, which no
            // longer matters because the failure ends the parse.
            if (++p.depth_ > kMaxDepth)
                p.fail(
                    "Exceeded allowed recursion depth; simplify your expression to make the code "
                    "compile");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // Operator and suffix chains are parsed in a loop, but each link nests the
    // tree one level deeper, and every later pass walks it recursively: links
    // are counted along the path from the root until their chain is complete.
    struct ChainDepth {
        Parser& p;
        // The count on entry, restored on exit so that sibling chains do not add up. In `a.b.c +
        // d.e` the first operand reaches 2 and drops back to 0, `+` makes it 1, and `d.e` raises
        // it to 2 while that operand is being parsed.
        int saved;
        explicit ChainDepth(Parser& parser) : p(parser), saved(parser.chain_links_) {}
        void add_link() {
            if (++p.chain_links_ > kMaxChainLinks)
                p.fail(
                    "Exceeded allowed recursion depth; simplify your expression to make the code "
                    "compile");
        }
        ~ChainDepth() { p.chain_links_ = saved; }
    };

    // --- blocks and statements ----------------------------------------------

    bool block_ends() const {
        // Only looks at the token and does not consume it. Whoever opened the block checks that
        // the right word closes it, so a `repeat` body that stops at `end` fails in
        // expect_match().
        return cur().kind == TokenKind::Eof || keyword("end") || keyword("else") ||
               keyword("elseif") || keyword("until");
    }

    // Reads statements until a token that can close a block, which is left for the caller. Stray
    // semicolons are skipped, and an empty block is valid.
    Block parse_block() {
        DepthGuard guard(*this);
        Block block;
        while (!block_ends()) {
            if (accept_symbol(";"))
                continue;
            // Has to be worked out before parse_statement() moves the cursor. These three
            // statements must end their block: `return 1 x = 2` fails at `x`.
            bool last = keyword("return") || keyword("break") || continue_statement_here();
            StmtPtr stmt = parse_statement();
            // Type aliases come back as null and are dropped here, so the statement list holds no
            // empty entries.
            if (stmt)
                block.statements.push_back(std::move(stmt));
            accept_symbol(";");
            if (last) {
                if (!block_ends())
                    fail_expected("<eof>", "");
                break;
            }
        }
        block.end_line = cur().line;
        return block;
    }

    // `continue` is not a keyword, so the next token decides. If that token could carry on an
    // expression or an assignment, as in `continue(1)`, `continue.x` or `continue = 2`, the word
    // is a variable; otherwise it is the statement. parse_block() and parse_statement() both rely
    // on this answer and must agree.
    bool continue_statement_here() const {
        if (!name("continue"))
            return false;
        const Token& n = ahead();
        if (n.kind == TokenKind::String || n.kind == TokenKind::InterpSimple ||
            n.kind == TokenKind::InterpBegin) {
            return false;
        }
        if (n.kind == TokenKind::Symbol) {
            static constexpr std::array<std::string_view, 15> kSuffix = {
                "(",  ".",  "[",  ":",   "=",  ",",  "{",  "+=",
                "-=", "*=", "/=", "//=", "%=", "^=", "..="};
            for (auto s : kSuffix) {
                if (n.text == s)
                    return false;
            }
        }
        return true;
    }

    StmtPtr make_stmt(StmtKind kind, std::uint32_t line) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = line;
        return s;
    }

    // Picks the statement form from the first token, with a second one for the words that are not
    // reserved. Returns null for a type alias, which has been checked and consumed. Whatever
    // matches no form is tried as an assignment or call.
    StmtPtr parse_statement() {
        const Token& start = cur();
        std::uint32_t line = start.line;
        if (start.kind == TokenKind::Keyword) {
            const std::string& k = start.text;
            if (k == "if")
                return parse_if();
            if (k == "while")
                return parse_while();
            if (k == "do") {
                Token opener = cur();
                next();
                auto s = make_stmt(StmtKind::Do, line);
                s->blocks.push_back(parse_block());
                expect_match("end", "do", opener);
                return s;
            }
            if (k == "for")
                return parse_for();
            if (k == "repeat")
                return parse_repeat();
            if (k == "function")
                return parse_function_statement();
            if (k == "local")
                return parse_local();
            if (k == "return") {
                next();
                auto s = make_stmt(StmtKind::Return, line);
                // A bare `return` is recognised by what follows it: the end of the block or a
                // semicolon. Anything else must start a value.
                if (!block_ends() && !symbol(";"))
                    s->values = parse_expr_list();
                return s;
            }
            if (k == "break") {
                if (loop_depth_ == 0)
                    fail("break statement must be inside a loop");
                next();
                return make_stmt(StmtKind::Break, line);
            }
        }
        if (symbol("@")) {
            parse_attributes();
            // Only `function` and `local function` may follow, so the call below goes straight to
            // a keyword branch and does not come back here. The node gets the line of that
            // keyword, not of the attribute.
            if (!keyword("function") &&
                !(keyword("local") && is(ahead(), TokenKind::Keyword, "function"))) {
                fail_expected("'function' after attribute", "");
            }
            return parse_statement();
        }
        if (continue_statement_here()) {
            if (loop_depth_ == 0)
                fail("continue statement must be inside a loop");
            next();
            return make_stmt(StmtKind::Continue, line);
        }
        // `type` is an ordinary name unless a name or `function` follows: `type Id = number` is an
        // alias, while `type(x)` and `type = 1` go on to the expression path.
        if (name("type") &&
            (ahead().kind == TokenKind::Name || is(ahead(), TokenKind::Keyword, "function"))) {
            parse_type_alias();
            return nullptr;
        }
        if (name("export") && is(ahead(), TokenKind::Name, "type")) {
            next();
            parse_type_alias();
            return nullptr;
        }
        return parse_expression_statement();
    }

    // Conditions and blocks run in parallel, with one extra block at the end if `has_else` is set.
    // `if a then .. elseif b then .. else .. end` gives two conditions and three blocks.
    StmtPtr parse_if() {
        Token opener = cur();
        auto s = make_stmt(StmtKind::If, opener.line);
        next();
        s->conditions.push_back(parse_expr());
        expect_keyword("then", "if statement");
        s->blocks.push_back(parse_block());
        while (keyword("elseif")) {
            // The opener follows the latest branch, so a missing `end` is reported against the
            // `else` or `elseif` that is still open and not against the first `if`.
            opener = cur();
            next();
            s->conditions.push_back(parse_expr());
            expect_keyword("then", "if statement");
            s->blocks.push_back(parse_block());
        }
        if (keyword("else")) {
            opener = cur();
            next();
            s->has_else = true;
            s->blocks.push_back(parse_block());
        }
        expect_match("end", opener.text, opener);
        return s;
    }

    // Raises the loop count for the body alone; headers and conditions are parsed by the callers
    // outside it.
    Block parse_loop_body() {
        ++loop_depth_;
        Block body = parse_block();
        --loop_depth_;
        return body;
    }

    StmtPtr parse_while() {
        Token opener = cur();
        auto s = make_stmt(StmtKind::While, opener.line);
        next();
        s->condition = parse_expr();
        // Copied before the check consumes it, because the closing `end` is matched against `do`
        // and not against `while`.
        Token do_token = cur();
        expect_keyword("do", "while loop");
        s->blocks.push_back(parse_loop_body());
        expect_match("end", "do", do_token);
        return s;
    }

    StmtPtr parse_repeat() {
        Token opener = cur();
        auto s = make_stmt(StmtKind::Repeat, opener.line);
        next();
        s->blocks.push_back(parse_loop_body());
        expect_match("until", "repeat", opener);
        s->condition = parse_expr();
        // Needs both the finished body and the condition, so it cannot run any earlier.
        check_continue_before_until(*s);
        return s;
    }

    // A `continue` jumps to the `until` test; a local of the body declared
    // after it would be undefined there, so the test may not use it.
    void check_continue_before_until(const Stmt& repeat) const {
        // Walks the body's own statements in order. Up to the first one containing a `continue`
        // nothing is checked; after it, each local is looked up in the condition. `repeat if a
        // then continue end local x = f() until x` is refused because of `x`, but declaring `x`
        // before the `if` is accepted.
        const Block& body = repeat.blocks[0];
        std::optional<std::uint32_t> continue_line;
        for (const auto& st : body.statements) {
            if (!continue_line) {
                continue_line = continue_in(*st);
                continue;
            }
            if (st->kind != StmtKind::Local && st->kind != StmtKind::LocalFunction)
                continue;
            for (const auto& n : st->names) {
                if (mentions(*repeat.condition, n)) {
                    // Thrown directly because fail() would report the current token's line, and
                    // the cursor is already past the condition.
                    throw ParseFailure{
                        SyntaxError{repeat.condition->line,
                                    "Local " + n +
                                        " used in the repeat..until condition is undefined "
                                        "because continue statement on line " +
                                        std::to_string(*continue_line) + " jumps over it"}};
                }
            }
        }
    }

    // Gives the line of the first `continue` in source order that belongs to this loop. It
    // descends into `if` and `do` blocks only: one inside a nested loop jumps to that loop's own
    // test, and a function body starts afresh.
    static std::optional<std::uint32_t> continue_in(const Stmt& st) {
        if (st.kind == StmtKind::Continue)
            return st.line;
        if (st.kind != StmtKind::If && st.kind != StmtKind::Do)
            return std::nullopt;
        for (const auto& b : st.blocks) {
            for (const auto& inner : b.statements) {
                if (auto line = continue_in(*inner))
                    return line;
            }
        }
        return std::nullopt;
    }

    // A name with an optional type, which is checked and then discarded; only the name is
    // returned.
    std::string parse_binding() {
        std::string n = expect_name("");
        if (accept_symbol(":"))
            parse_type();
        return n;
    }

    // The first variable is read before the two forms can be told apart: `=` selects the numeric
    // loop, and anything else must continue with `,` or `in`.
    StmtPtr parse_for() {
        Token opener = cur();
        next();
        std::uint32_t line = opener.line;
        std::string first = parse_binding();
        if (accept_symbol("=")) {
            auto s = make_stmt(StmtKind::NumericFor, line);
            s->names.push_back(first);
            // Holds start, limit and, if written, step: `for i = 1, 10, 2 do` gives three values
            // and `for i = 1, 10 do` gives two, so the count shows whether a step is present.
            s->values.push_back(parse_expr());
            expect_symbol(",", "index range");
            s->values.push_back(parse_expr());
            if (accept_symbol(","))
                s->values.push_back(parse_expr());
            Token do_token = cur();
            expect_keyword("do", "for loop");
            s->blocks.push_back(parse_loop_body());
            expect_match("end", "do", do_token);
            return s;
        }
        auto s = make_stmt(StmtKind::GenericFor, line);
        s->names.push_back(first);
        while (accept_symbol(","))
            s->names.push_back(parse_binding());
        expect_keyword("in", "for loop");
        s->values = parse_expr_list();
        Token do_token = cur();
        expect_keyword("do", "for loop");
        s->blocks.push_back(parse_loop_body());
        expect_match("end", "do", do_token);
        return s;
    }

    // Wraps the name from the inside out. For `function a.b:c()` the target is a Field `c` around
    // a Field `b` around the Name `a`, and `is_method` is set. There is exactly one target.
    StmtPtr parse_function_statement() {
        Token opener = cur();
        next();
        auto s = make_stmt(StmtKind::Function, opener.line);
        auto target = std::make_unique<Expr>();
        target->kind = ExprKind::Name;
        target->line = cur().line;
        target->text = expect_name("function name");
        while (symbol(".") || symbol(":")) {
            bool method = symbol(":");
            next();
            auto field = std::make_unique<Expr>();
            field->kind = ExprKind::Field;
            field->line = cur().line;
            field->text = expect_name("field name");
            field->a = std::move(target);
            target = std::move(field);
            // A method name ends the path. In `function a:b.c()` the loop stops after `b`, and the
            // dot then fails where "(" is expected.
            if (method) {
                s->is_method = true;
                break;
            }
        }
        s->targets.push_back(std::move(target));
        s->function = parse_function_body(opener, s->is_method);
        return s;
    }

    // Covers both `local function` and a list of names. The statement takes the line of `local`,
    // while the function body takes the line of `function`. Without `=` the value list stays
    // empty.
    StmtPtr parse_local() {
        std::uint32_t line = cur().line;
        next();
        if (keyword("function")) {
            Token opener = cur();
            next();
            auto s = make_stmt(StmtKind::LocalFunction, line);
            s->names.push_back(expect_name("local function"));
            s->function = parse_function_body(opener, false);
            return s;
        }
        auto s = make_stmt(StmtKind::Local, line);
        s->names.push_back(parse_binding());
        while (accept_symbol(","))
            s->names.push_back(parse_binding());
        if (accept_symbol("="))
            s->values = parse_expr_list();
        return s;
    }

    // An assignment and a call start alike, so the first expression is parsed before the form is
    // known, and the next token decides. parse_suffixed() is enough here, since operators cannot
    // appear at the top of a target or a call.
    StmtPtr parse_expression_statement() {
        std::uint32_t line = cur().line;
        ExprPtr first = parse_suffixed();
        if (symbol("=") || symbol(",")) {
            auto s = make_stmt(StmtKind::Assign, line);
            // Checked before the pointer is moved into the target list, and again for each further
            // target in `a, b.c = 1, 2`.
            check_assignable(*first);
            s->targets.push_back(std::move(first));
            while (accept_symbol(",")) {
                ExprPtr t = parse_suffixed();
                check_assignable(*t);
                s->targets.push_back(std::move(t));
            }
            expect_symbol("=", "assignment");
            s->values = parse_expr_list();
            return s;
        }
        for (auto op : kCompound) {
            if (symbol(op)) {
                check_assignable(*first);
                next();
                auto s = make_stmt(StmtKind::Compound, line);
                // Strips the final "=": "+=" is stored as "+" and "//=" as "//". A compound
                // assignment takes one target and one value.
                s->op = std::string(op.substr(0, op.size() - 1));
                s->targets.push_back(std::move(first));
                s->values.push_back(parse_expr());
                return s;
            }
        }
        // A lone `x` or `a.b` has no effect as a statement and is refused; only the two call kinds
        // pass.
        if (first->kind != ExprKind::Call && first->kind != ExprKind::MethodCall) {
            fail("Incomplete statement: expected assignment or a function call");
        }
        auto s = make_stmt(StmtKind::Expression, line);
        s->values.push_back(std::move(first));
        return s;
    }

    // A parenthesised expression has kind Paren, so `(a) = 1` is refused just like `f() = 1`.
    void check_assignable(const Expr& e) const {
        if (e.kind != ExprKind::Name && e.kind != ExprKind::Field && e.kind != ExprKind::Index) {
            fail("Assigned expression must be a variable or a field");
        }
    }

    // --- functions -----------------------------------------------------------

    std::unique_ptr<FunctionBody> parse_function_body(const Token& opener, bool method) {
        // Shared by function statements, local functions, function expressions and type functions,
        // all of which have consumed `function` and any name. `opener` is the `function` token; it
        // gives the line and is what a missing `end` is reported against.
        auto f = std::make_unique<FunctionBody>();
        f->line = opener.line;
        if (symbol("<"))
            parse_generic_declarations();
        // Comes first so that the implicit parameter stands ahead of the written ones.
        if (method)
            f->params.push_back("self");
        Token open_paren = cur();
        expect_symbol("(", "function");
        if (!symbol(")")) {
            while (true) {
                // `...` must be the last parameter. The loop ends here, so `(..., a)` fails at the
                // comma when ")" is expected.
                if (accept_symbol("...")) {
                    f->vararg = true;
                    if (accept_symbol(":"))
                        parse_type_or_pack();
                    break;
                }
                f->params.push_back(parse_binding());
                if (!accept_symbol(","))
                    break;
            }
        }
        expect_match(")", "(", open_paren);
        if (accept_symbol(":"))
            parse_return_type();
        // A function body cannot break out of a loop around it, so the count restarts at zero and
        // is put back afterwards. The vararg flag is likewise the function's own: `...` inside a
        // plain function is refused even if the enclosing one is vararg.
        int saved_loops = loop_depth_;
        loop_depth_ = 0;
        vararg_functions_.push_back(f->vararg);
        f->body = parse_block();
        vararg_functions_.pop_back();
        loop_depth_ = saved_loops;
        expect_match("end", "function", opener);
        return f;
    }

    // Skips any run of attributes without storing them. In the bracketed form only the nesting of
    // square brackets is tracked: `@[a[1]]` goes through depths 1, 2, 1, 0 and stops after the
    // last bracket.
    void parse_attributes() {
        while (accept_symbol("@")) {
            if (accept_symbol("[")) {
                int depth = 1;
                while (depth > 0) {
                    // Needed because next() does not move off the last token, so an unclosed
                    // bracket would otherwise loop without end.
                    if (cur().kind == TokenKind::Eof)
                        fail_expected("']'", "attribute");
                    if (symbol("["))
                        ++depth;
                    if (symbol("]"))
                        --depth;
                    next();
                }
            } else {
                expect_name("attribute");
            }
        }
    }

    // --- expressions ---------------------------------------------------------

    ExprList parse_expr_list() {
        ExprList list;
        list.push_back(parse_expr());
        while (accept_symbol(","))
            list.push_back(parse_expr());
        return list;
    }

    ExprPtr make_expr(ExprKind kind, std::uint32_t line) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = line;
        return e;
    }

    // Looks at symbols and keywords only, so that a string token whose text is `or` or `+` does
    // not count as an operator. Returns null if no operator stands here.
    const BinaryPriority* binary_here() const {
        if (cur().kind != TokenKind::Symbol && cur().kind != TokenKind::Keyword)
            return nullptr;
        for (const auto& b : kBinary) {
            if (cur().text == b.op)
                return &b;
        }
        return nullptr;
    }

    // Precedence climbing: parses one operand, then absorbs operators that bind more tightly than
    // `limit`. The default 0 lies below every left priority in the table, so it takes the whole
    // expression. In `a + b * c` the right side of `+` is parsed with limit 6, `*` has 7, and the
    // result is `a + (b * c)`.
    ExprPtr parse_expr(int limit = 0) {
        DepthGuard guard(*this);
        ExprPtr e;
        if (keyword("not") || symbol("-") || symbol("#")) {
            std::uint32_t line = cur().line;
            std::string op = cur().text;
            next();
            e = make_expr(ExprKind::Unary, line);
            e->text = op;
            e->a = parse_expr(kUnaryPriority);
        } else {
            e = parse_simple();
            // A cast belongs to the operand just read and not to the expression so far: in `a + b
            // :: T` it applies to `b`. The type is checked and dropped.
            while (accept_symbol("::"))
                parse_type();
        }
        // Created after the first operand, whose own links have been released by then.
        ChainDepth chain(*this);
        while (const BinaryPriority* b = binary_here()) {
            // The operator is left in place for an outer call with a lower limit to pick up.
            if (b->left <= limit)
                break;
            chain.add_link();
            std::uint32_t line = cur().line;
            next();
            // The node starts on its left operand's line, and the operator's line is kept apart,
            // since the two can differ when an expression spans lines.
            auto bin = make_expr(ExprKind::Binary, e->line);
            bin->op_line = line;
            bin->text = std::string(b->op);
            bin->a = std::move(e);
            bin->b = parse_expr(b->right);
            e = std::move(bin);
        }
        return e;
    }

    // Literals, functions, tables and `if` expressions return directly and take no suffix, so
    // `("x"):rep(2)` needs its parentheses. Names, parentheses and unexpected tokens all end up in
    // parse_suffixed(), which raises the error if no expression can start here.
    ExprPtr parse_simple() {
        const Token& t = cur();
        std::uint32_t line = t.line;
        switch (t.kind) {
            case TokenKind::Number: {
                auto e = make_expr(ExprKind::Number, line);
                e->number = t.number;
                e->text = t.text;
                next();
                return e;
            }
            case TokenKind::String: {
                auto e = make_expr(ExprKind::String, line);
                e->text = t.text;
                next();
                return e;
            }
            case TokenKind::InterpSimple:
            case TokenKind::InterpBegin:
                return parse_interpolated();
            case TokenKind::Keyword:
                if (t.text == "nil" || t.text == "true" || t.text == "false") {
                    auto e = make_expr(t.text == "nil"    ? ExprKind::Nil
                                       : t.text == "true" ? ExprKind::True
                                                          : ExprKind::False,
                                       line);
                    next();
                    return e;
                }
                if (t.text == "function") {
                    Token opener = t;
                    next();
                    auto e = make_expr(ExprKind::Function, line);
                    e->function = parse_function_body(opener, false);
                    return e;
                }
                if (t.text == "if")
                    return parse_if_expression();
                break;
            case TokenKind::Symbol:
                if (t.text == "...") {
                    // Asks only the innermost function; at the top level this is the chunk's own
                    // entry, which allows it.
                    if (!vararg_functions_.back()) {
                        fail("Cannot use '...' outside of a vararg function");
                    }
                    next();
                    return make_expr(ExprKind::Vararg, line);
                }
                if (t.text == "{")
                    return parse_table();
                if (t.text == "@") {
                    parse_attributes();
                    if (!keyword("function"))
                        fail_expected("'function' after attribute", "");
                    return parse_simple();
                }
                break;
            default:
                break;
        }
        return parse_suffixed();
    }

    // Stores conditions and results alternately with the `else` value last: `if a then b elseif c
    // then d else e` gives the list a, b, c, d, e. The length is therefore always odd. Unlike the
    // statement, this form requires `else` and has no `end`.
    ExprPtr parse_if_expression() {
        auto e = make_expr(ExprKind::IfElse, cur().line);
        next();
        e->list.push_back(parse_expr());
        expect_keyword("then", "if-then-else expression");
        e->list.push_back(parse_expr());
        while (accept_keyword("elseif")) {
            e->list.push_back(parse_expr());
            expect_keyword("then", "if-then-else expression");
            e->list.push_back(parse_expr());
        }
        expect_keyword("else", "if-then-else expression");
        e->list.push_back(parse_expr());
        return e;
    }

    // Text pieces go to `parts` and expressions to `list`, always with one more piece than
    // expressions. Text `a`, `x`, text `b`, `y`, text `c` gives three parts and two expressions;
    // the simple form gives one part and none.
    ExprPtr parse_interpolated() {
        auto e = make_expr(ExprKind::Interpolated, cur().line);
        if (cur().kind == TokenKind::InterpSimple) {
            e->parts.push_back(cur().text);
            next();
            return e;
        }
        e->parts.push_back(cur().text);
        next();
        while (true) {
            // A piece of text directly after another means that the braces held nothing, which
            // gets its own message instead of a general one from parse_expr().
            if (cur().kind == TokenKind::InterpEnd || cur().kind == TokenKind::InterpMid) {
                fail("Malformed interpolated string, expected expression inside '{}'");
            }
            e->list.push_back(parse_expr());
            if (cur().kind == TokenKind::InterpMid) {
                e->parts.push_back(cur().text);
                next();
                continue;
            }
            if (cur().kind == TokenKind::InterpEnd) {
                e->parts.push_back(cur().text);
                next();
                return e;
            }
            fail_expected("'}'", "interpolated string");
        }
    }

    // Tells three item forms apart: `[k] = v`, `name = v` and a bare value, whose `kind` is left
    // at its default. Commas and semicolons both separate items, and one may follow the last item.
    ExprPtr parse_table() {
        Token opener = cur();
        auto e = make_expr(ExprKind::Table, opener.line);
        next();
        while (!symbol("}")) {
            TableItem item;
            item.line = cur().line;
            if (symbol("[")) {
                Token open = cur();
                next();
                item.kind = TableItemKind::Keyed;
                item.key = parse_expr();
                expect_match("]", "[", open);
                expect_symbol("=", "table field");
                item.value = parse_expr();
            } else if (cur().kind == TokenKind::Name && is(ahead(), TokenKind::Symbol, "=")) {
                item.kind = TableItemKind::Named;
                // The lookahead for "=" is what makes this a named field; `{x}` and `{x == 1}`
                // take the branch below as plain values.
                item.name = cur().text;
                next();
                next();
                item.value = parse_expr();
            } else {
                item.value = parse_expr();
            }
            e->items.push_back(std::move(item));
            if (!accept_symbol(",") && !accept_symbol(";"))
                break;
        }
        expect_match("}", "{", opener);
        return e;
    }

    // Only a name or a parenthesised expression can carry suffixes. The Paren node is kept rather
    // than unwrapped, so that later steps can tell `(f())` from `f()`.
    ExprPtr parse_primary() {
        const Token& t = cur();
        if (t.kind == TokenKind::Name) {
            auto e = make_expr(ExprKind::Name, t.line);
            e->text = t.text;
            next();
            return e;
        }
        if (is(t, TokenKind::Symbol, "(")) {
            Token opener = t;
            next();
            auto e = make_expr(ExprKind::Paren, opener.line);
            e->a = parse_expr();
            expect_match(")", "(", opener);
            return e;
        }
        fail_expected("identifier", "expression");
    }

    // Wraps the primary in one node per suffix, from left to right: `a.b[1]:c(x)` becomes a
    // MethodCall around an Index around a Field around the Name, which counts as three links. Each
    // wrapper keeps the line on which the whole expression starts.
    ExprPtr parse_suffixed() {
        DepthGuard guard(*this);
        ExprPtr e = parse_primary();
        ChainDepth chain(*this);
        while (true) {
            if (call_arguments_here() || symbol(".") || symbol("[") || symbol(":"))
                chain.add_link();
            std::uint32_t line = cur().line;
            if (symbol(".")) {
                next();
                auto f = make_expr(ExprKind::Field, e->line);
                f->op_line = line;
                f->text = expect_name("field name");
                f->a = std::move(e);
                e = std::move(f);
            } else if (symbol("[")) {
                Token opener = cur();
                next();
                auto f = make_expr(ExprKind::Index, e->line);
                f->op_line = line;
                f->a = std::move(e);
                f->b = parse_expr();
                expect_match("]", "[", opener);
                e = std::move(f);
            } else if (symbol(":")) {
                next();
                auto m = make_expr(ExprKind::MethodCall, e->line);
                m->op_line = line;
                m->text = expect_name("method name");
                m->a = std::move(e);
                // A method name cannot stand alone, so `a:b` without arguments is an error,
                // whereas `a.b` is a complete expression.
                if (!call_arguments_here())
                    fail_expected("function arguments", "");
                m->list = parse_call_arguments();
                e = std::move(m);
            } else if (call_arguments_here()) {
                // A "(" on a new line could start the next statement, as in `x = f` followed by
                // `(g or h)()`, so it is refused rather than guessed. String and table arguments
                // are not subject to this test.
                if (symbol("(") && cur().line != previous_line()) {
                    fail(
                        "Ambiguous syntax: this looks like an argument list for a function call, "
                        "but could also be a start of new statement; use ';' to separate "
                        "statements");
                }
                auto c = make_expr(ExprKind::Call, e->line);
                c->a = std::move(e);
                c->list = parse_call_arguments();
                e = std::move(c);
            } else {
                return e;
            }
        }
    }

    // The line of the token just consumed; at the very start there is none, and the current line
    // stands in.
    std::uint32_t previous_line() const { return pos_ > 0 ? tokens_[pos_ - 1].line : cur().line; }

    bool call_arguments_here() const {
        return symbol("(") || symbol("{") || cur().kind == TokenKind::String ||
               cur().kind == TokenKind::InterpSimple || cur().kind == TokenKind::InterpBegin;
    }

    // Callers check call_arguments_here() first, so the last branch can assume an interpolated
    // string. A table or string without parentheses becomes a list of one argument, and `()` an
    // empty list.
    ExprList parse_call_arguments() {
        ExprList args;
        if (symbol("(")) {
            Token opener = cur();
            next();
            if (!symbol(")"))
                args = parse_expr_list();
            expect_match(")", "(", opener);
        } else if (symbol("{")) {
            args.push_back(parse_table());
        } else if (cur().kind == TokenKind::String) {
            auto e = make_expr(ExprKind::String, cur().line);
            e->text = cur().text;
            next();
            args.push_back(std::move(e));
        } else {
            args.push_back(parse_interpolated());
        }
        return args;
    }

    // --- types (parsed for their syntax, then dropped) -----------------------

    void parse_type_alias() {
        next();  // "type"
        if (accept_keyword("function")) {
            // accept_keyword() has already moved on, so the `function` token is one place back.
            Token opener = tokens_[pos_ - 1];
            expect_name("type function");
            // The body is parsed like any other, so its syntax errors are still reported, and the
            // result is then discarded.
            parse_function_body(opener, false);
            return;
        }
        expect_name("type name");
        if (symbol("<"))
            parse_generic_declarations();
        expect_symbol("=", "type alias");
        parse_type();
    }

    // Reads lists such as `<T, U..., V = string>`. The cursor must be on "<", which is skipped
    // without a check.
    void parse_generic_declarations() {
        Token opener = cur();
        next();
        while (!close_angle()) {
            expect_name("generic type name");
            accept_symbol("...");
            if (accept_symbol("="))
                parse_type_or_pack();
            if (!accept_symbol(","))
                break;
        }
        if (!accept_close_angle())
            expect_match(">", "<", opener);
    }

    bool close_angle() const { return symbol(">") || symbol(">="); }
    // The ">=" case rewrites the token in place and does not advance, so in `local x:
    // Array<number>= 5` the caller still finds an "=" to accept. This is the one place where the
    // parser changes its tokens.
    bool accept_close_angle() {
        if (symbol(">")) {
            next();
            return true;
        }
        if (symbol(">=")) {
            // "Array<number>= x": the '>' closes the type, '=' stays.
            tokens_[pos_].text = "=";
            return true;
        }
        return false;
    }

    // A type, or a variadic pack "...T".
    void parse_type_or_pack() {
        accept_symbol("...");
        parse_type();
    }

    void parse_return_type() { parse_type_or_pack(); }

    void parse_type() {
        DepthGuard guard(*this);
        // An optional leading `|` or `&`, as in a union written one member per line. Evaluation
        // stops at the first match, so at most one of them is consumed.
        accept_symbol("|") || accept_symbol("&");
        parse_type_with_suffix();
        // Unions and intersections are read as one flat run, because no tree is built and grouping
        // does not matter for a syntax check.
        while (accept_symbol("|") || accept_symbol("&"))
            parse_type_with_suffix();
    }

    void parse_type_with_suffix() {
        parse_simple_type();
        while (accept_symbol("?")) {
        }
    }

    // Same closing rule as for generic declarations, but the entries are full types or packs.
    // Nested arguments such as `Map<string, List<number>>` come back here through parse_type(),
    // which counts the nesting.
    void parse_type_arguments() {
        Token opener = cur();
        next();
        while (!close_angle()) {
            parse_type_or_pack();
            if (!accept_symbol(","))
                break;
        }
        if (!accept_close_angle())
            expect_match(">", "<", opener);
    }

    // Chooses the type form from its first token. Each branch consumes a complete form, and a
    // token that fits none raises the error at the end.
    void parse_simple_type() {
        const Token& t = cur();
        if (t.kind == TokenKind::Keyword &&
            (t.text == "nil" || t.text == "true" || t.text == "false")) {
            next();
            return;
        }
        if (t.kind == TokenKind::String || t.kind == TokenKind::InterpSimple) {
            next();
            return;
        }
        if (t.kind == TokenKind::Name) {
            // Without the "(", `typeof` is an ordinary type name. With it, the operand is a real
            // expression that goes through parse_expr() and is then dropped, so the rules for
            // expressions apply inside it too.
            if (t.text == "typeof" && is(ahead(), TokenKind::Symbol, "(")) {
                next();
                Token opener = cur();
                next();
                parse_expr();
                expect_match(")", "(", opener);
                return;
            }
            next();
            // Allows one qualifier, as in `module.Type`.
            if (accept_symbol("."))
                expect_name("type name");
            if (symbol("<"))
                parse_type_arguments();
            // Accepts a generic pack such as `T...` after a name.
            accept_symbol("...");
            return;
        }
        if (symbol("{")) {
            parse_table_type();
            return;
        }
        if (symbol("<")) {
            parse_generic_declarations();
            parse_function_type_rest(true);
            return;
        }
        if (symbol("(")) {
            parse_function_type_rest(false);
            return;
        }
        if (accept_symbol("...")) {
            parse_type();
            return;
        }
        fail_expected("type", "type annotation");
    }

    // "(A, B) -> R", a parenthesised type "(A)", or a type pack "(A, B)".
    void parse_function_type_rest(bool needs_arrow) {
        // All three forms share the parenthesised list, and only the arrow after it tells a
        // function type apart. `needs_arrow` is set after generic declarations, since `<T>(T)`
        // means nothing without a result type.
        Token opener = cur();
        expect_symbol("(", "function type");
        while (!symbol(")")) {
            // Parameter names are optional and are skipped: `(x: number, string) -> ()` reads one
            // named and one unnamed parameter.
            if (cur().kind == TokenKind::Name && is(ahead(), TokenKind::Symbol, ":")) {
                next();
                next();
            }
            parse_type_or_pack();
            if (!accept_symbol(","))
                break;
        }
        expect_match(")", "(", opener);
        if (accept_symbol("->")) {
            parse_return_type();
        } else if (needs_arrow) {
            fail_expected("'->'", "function type");
        }
    }

    void parse_table_type() {
        Token opener = cur();
        next();
        while (!symbol("}")) {
            // `read` and `write` are access words only when a field name and a colon follow, which
            // takes two tokens of lookahead. In `{read: number}` the word is the field's own name
            // and is left for the branch below.
            if ((name("read") || name("write")) && ahead().kind == TokenKind::Name &&
                is(ahead(2), TokenKind::Symbol, ":")) {
                next();
            }
            if (symbol("[")) {
                Token open = cur();
                next();
                parse_type();
                expect_match("]", "[", open);
                expect_symbol(":", "table type");
                parse_type();
            } else if (cur().kind == TokenKind::Name && is(ahead(), TokenKind::Symbol, ":")) {
                next();
                next();
                parse_type();
            } else {
                // The array form `{T}` lands here, as the entry has neither a bracketed key nor a
                // name with a colon.
                parse_type();
            }
            if (!accept_symbol(",") && !accept_symbol(";"))
                break;
        }
        expect_match("}", "{", opener);
    }
};

}  // namespace

std::expected<Chunk, SyntaxError> parse(std::vector<Token> tokens) {
    // The parser reads the current token without a bounds check, so an empty vector is given one
    // token first.
    if (tokens.empty()) {
        Token eof;
        tokens.push_back(eof);
    }
    Parser parser(std::move(tokens));
    // Only ParseFailure is caught; anything else, such as a failed allocation, passes through to
    // the caller. Nodes built before a failure are released as the stack unwinds.
    try {
        return parser.parse_chunk();
    } catch (const ParseFailure& failure) {
        return std::unexpected(failure.error);
    }
}

}  // namespace kelvanor::telemetry::scripting::luau
