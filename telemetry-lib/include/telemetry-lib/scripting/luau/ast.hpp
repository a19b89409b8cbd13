#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The syntax tree of a Luau chunk, with type annotations already dropped.
// Every node keeps the source line of its first token so that the lowered text
// can put it back on the same line.
namespace kelvanor::telemetry::scripting::luau {

struct Expr;
struct Stmt;
struct FunctionBody;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using ExprList = std::vector<ExprPtr>;

struct Block {
    std::vector<StmtPtr> statements;
    std::uint32_t end_line = 0;  // line of the token that closes the block
};

enum class ExprKind : std::uint8_t {
    Nil,
    True,
    False,
    Number,
    String,
    Vararg,
    Function,
    Table,
    Name,
    Field,       // object.name
    Index,       // object[key]
    Call,        // callee(args)
    MethodCall,  // object:name(args)
    Unary,       // op a
    Binary,      // a op b
    Paren,       // (a): one value
    IfElse,      // if c1 then v1 elseif c2 then v2 else v3
    Interpolated,
};

enum class TableItemKind : std::uint8_t { Positional, Named, Keyed };

struct TableItem {
    TableItemKind kind = TableItemKind::Positional;
    std::string name;  // Named
    ExprPtr key;       // Keyed
    ExprPtr value;
    std::uint32_t line = 0;
};

struct Expr {
    ExprKind kind = ExprKind::Nil;
    std::uint32_t line = 0;
    std::uint32_t op_line = 0;       // Binary, Field, Index, MethodCall: line of the operator
    std::string text;                // name, string bytes, field or method name, operator
    double number = 0;               // Number
    ExprPtr a;                       // object, callee, operand, left side, inner
    ExprPtr b;                       // key, right side
    ExprList list;                   // call arguments; IfElse: c1, v1, c2, v2, ..., else value;
                                     // Interpolated: the embedded expressions
    std::vector<std::string> parts;  // Interpolated: literal pieces (one more than list)
    std::vector<TableItem> items;    // Table
    std::unique_ptr<FunctionBody> function;
};

struct FunctionBody {
    std::vector<std::string> params;
    bool vararg = false;
    Block body;
    std::uint32_t line = 0;
};

enum class StmtKind : std::uint8_t {
    Expression,  // a call
    Local,
    Assign,
    Compound,
    Do,
    While,
    Repeat,
    If,
    NumericFor,
    GenericFor,
    Function,       // function a.b:c() end, target in `targets[0]`
    LocalFunction,  // local function f() end
    Return,
    Break,
    Continue,
};

struct Stmt {
    StmtKind kind = StmtKind::Expression;
    std::uint32_t line = 0;
    std::vector<std::string> names;          // Local, NumericFor, GenericFor, LocalFunction
    ExprList targets;                        // Assign, Compound (one), Function (one)
    ExprList values;                         // Local, Assign, Compound (one), Return, loop bounds,
                                             // generic for expressions, Expression (one)
    std::string op;                          // Compound: the arithmetic operator ("+", "..", ...)
    ExprPtr condition;                       // While, Repeat
    ExprList conditions;                     // If: one per branch with a condition
    std::vector<Block> blocks;               // Do/While/Repeat/For: [0]; If: one per branch + else
    bool has_else = false;                   // If
    bool is_method = false;                  // Function: defined with ':'
    std::unique_ptr<FunctionBody> function;  // Function, LocalFunction
};

struct Chunk {
    Block body;
};

}  // namespace kelvanor::telemetry::scripting::luau
