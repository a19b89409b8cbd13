/*
 * Holds the tree-sitter query sources for JSON and Lua as plain text; nothing is compiled here.
 * The node and field names must exist in the grammar a source is compiled against, or the whole
 * source is rejected. Captures label nodes, and the # predicates narrow a match by node text or
 * attach settings to a pattern.
 */
#include "highlighter/highlight_queries.hpp"

namespace orsolt::ui::queries {

const std::string_view json_highlights = R"scm((comment) @comment
(string) @string
(escape_sequence) @string.escape
(number) @number
(pair key: (string) @property)
[(true) (false)] @boolean
(null) @constant.builtin
["," ":" "{" "}" "[" "]"] @punctuation
)scm";

// The scm delimiter is needed because the text itself contains )", which would end a plain raw
// string. The bare (identifier) pattern fits every identifier and so stands last, as the fallback.
const std::string_view lua_highlights = R"scm(;; Lua highlights
["do" "else" "elseif" "end" "for" "function" "goto" "if" "in" "local" "repeat" "return"
 "then" "until" "while" (break_statement)] @keyword
["and" "not" "or"] @keyword
["+" "-" "*" "/" "%" "^" "#" "==" "~=" "<=" ">=" "<" ">" "=" "&" "~" "|" "<<" ">>" "//"
 ".."] @operator
[";" ":" "," "."] @punctuation.delimiter
["(" ")" "[" "]" "{" "}"] @punctuation.bracket
(nil) @boolean
[(false) (true)] @boolean
(vararg_expression) @constant
((identifier) @constant (#match? @constant "^[A-Z][A-Z_0-9]*$"))
(number) @number
(string) @string
(escape_sequence) @string.escape
[(comment) (hash_bang_line)] @comment
(field name: (identifier) @property)
(dot_index_expression field: (identifier) @property)
(table_constructor ["{" "}"] @punctuation.bracket)
(parameters (identifier) @variable)
(function_call
  name: [(identifier) @function (dot_index_expression field: (identifier) @function)])
(function_declaration
  name: [(identifier) @function (dot_index_expression field: (identifier) @function)])
(method_index_expression method: (identifier) @function)
(function_call
  (identifier) @function
  (#any-of? @function "assert" "collectgarbage" "dofile" "error" "getfenv" "getmetatable"
   "ipairs" "load" "loadfile" "loadstring" "module" "next" "pairs" "pcall" "print" "rawequal"
   "rawget" "rawset" "require" "select" "setfenv" "setmetatable" "tonumber" "tostring" "type"
   "unpack" "xpcall"))
(variable_list attribute: (attribute (identifier) @attribute))
((identifier) @variable.special (#eq? @variable.special "self"))
(identifier) @variable
)scm";

// Matches cdef(...) as well as ffi.cdef(...), where the wildcard node covers the dotted name. The
// string's content, without its delimiters, is the injected text.
const std::string_view lua_injections = R"scm(((function_call
  name: [(identifier) @_cdef_identifier (_ _ (identifier) @_cdef_identifier)]
  arguments: (arguments (string content: _ @injection.content)))
  (#set! injection.language "c")
  (#eq? @_cdef_identifier "cdef"))
)scm";

// An assignment without the local keyword counts as a definition too; function M.f() does not,
// since its name is no plain identifier. A defining identifier also matches the last pattern as a
// reference.
const std::string_view lua_locals =
    R"scm([(chunk) (do_statement) (while_statement) (repeat_statement) (if_statement)
 (for_statement) (function_declaration) (function_definition)] @local.scope
(assignment_statement (variable_list (identifier) @local.definition))
(function_declaration name: (identifier) @local.definition)
(for_generic_clause (variable_list (identifier) @local.definition))
(for_numeric_clause name: (identifier) @local.definition)
(parameters (identifier) @local.definition)
(identifier) @local.reference
)scm";

}  // namespace orsolt::ui::queries
