/*
 * Matches Lua patterns by recursive backtracking over byte ranges. find_aux, gmatch_step and
 * pattern_gsub put the poll function on the stack, fill a MatchState and call do_match at
 * successive start positions; it returns the end of the match or nullptr. The capture and
 * repetition helpers call do_match again for the rest of the pattern, so their result covers the
 * whole remaining match. Captures live in the shared MatchState: a helper whose continuation fails
 * undoes its change, and callers reset level before a new attempt. After a success the captures
 * are pushed as Lua values.
 */
#include <cctype>
#include <cstring>

#include "scripting/runtime/c_call_depth.hpp"
#include "scripting/runtime/library_functions.hpp"

// The string pattern functions (find, match, gmatch, gsub). Patterns can take
// time exponential in their length, and a library call runs without the polls
// that the front end inserts into script code, so the matcher counts its steps
// and calls the engine's poll every kStepsPerPoll steps: a time limit or a
// cancellation stops a pathological match like any script loop.
namespace kelvanor::telemetry::scripting::runtime {
namespace {

constexpr int kMaxCaptures = 32;
// Both markers are stored in Capture::len and are negative, so they can't collide with a real
// length, which is zero or more.
constexpr int kCaptureUnfinished = -1;
constexpr int kCapturePosition = -2;
constexpr int kMaxMatchDepth = 200;
constexpr unsigned kStepsPerPoll = 4096;
constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

struct Capture {
    const char* init;
    std::ptrdiff_t len;
};

// One state serves all start positions of a call, so steps keeps adding up across attempts and a
// long scan of short failures is polled too. Only capture entries below level hold meaningful
// data.
struct MatchState {
    const char* src_init;
    const char* src_end;
    lua_State* L;
    int level;
    int depth;
    unsigned steps;
    int poll_index;  // stack index of the poll function
    Capture capture[kMaxCaptures];
};

// The poll takes no arguments and leaves no results, so the stack height is the same afterwards.
// If it raises, the error leaves the whole match.
void count_step(MatchState* ms) {
    if (++ms->steps < kStepsPerPoll)
        return;
    ms->steps = 0;
    lua_pushvalue(ms->L, ms->poll_index);
    lua_call(ms->L, 0, 0);
}

// Maps the digit character to a zero-based index, '1' to 0. "%0" gives -1 and is rejected, as is a
// capture still open, such as the one in "(a%1)".
int check_capture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCaptureUnfinished) {
        return luaL_error(ms->L, "invalid capture index");
    }
    return l;
}

// Searches from the newest capture down, so parentheses nest: in "((a)b)" the first ')' closes
// index 1 and the second closes index 0.
int capture_to_close(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == kCaptureUnfinished)
            return level;
    }
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just past one pattern item, without its repetition suffix: 1 byte for "a",
// 2 for "%d", 5 for "[a-z]". do_match looks for the suffix there.
const char* class_end(MatchState* ms, const char* p, const char* p_end) {
    if (p >= p_end)
        luaL_error(ms->L, "malformed pattern (ends with '%%')");
    if (*p++ == kEscape) {
        if (p >= p_end)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (*(p - 1) == '[') {
        if (p < p_end && *p == '^')
            p++;
        // The body runs before the test for ']', so a ']' directly after '[' or "[^" is a member:
        // "[]]" is a set holding ']'. Reaching the pattern's end repeats the loop once more, to
        // raise the error.
        do {
            if (p >= p_end)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < p_end)
                p++;
        } while (p >= p_end || *p != ']');
        return p + 1;
    }
    return p;
}

// An upper-case class letter inverts the result: 'D' against 'x' has isdigit give 0, turned into
// 1. A character that names no class stands for itself, so "%." matches a dot.
int match_class(int c, int cl) {
    int res;
    switch (std::tolower(cl)) {
        case 'a':
            res = std::isalpha(c);
            break;
        case 'c':
            res = std::iscntrl(c);
            break;
        case 'd':
            res = std::isdigit(c);
            break;
        case 'g':
            res = std::isgraph(c);
            break;
        case 'l':
            res = std::islower(c);
            break;
        case 'p':
            res = std::ispunct(c);
            break;
        case 's':
            res = std::isspace(c);
            break;
        case 'u':
            res = std::isupper(c);
            break;
        case 'w':
            res = std::isalnum(c);
            break;
        case 'x':
            res = std::isxdigit(c);
            break;
        case 'z':
            res = (c == 0);
            break;
        default:
            return cl == c;
    }
    if (std::isupper(cl))
        res = !res;
    return res;
}

// p is at '[' and ec at the closing ']'. sig is the answer for a hit, and its opposite is the
// answer when no member fits, which is how "[^...]" inverts the set.
int match_bracket_class(int c, const char* p, const char* ec) {
    int sig = 1;
    if (*(p + 1) == '^') {
        sig = 0;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            // Passes the escaped character on, so classes such as %w work inside a set.
            if (match_class(c, static_cast<unsigned char>(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            // A '-' forms a range only with a member after it: in "[a-z]" p moves to 'z' and
            // compares against both ends, while in "[a-]" the '-' is an ordinary member.
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) {
                return sig;
            }
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

int single_match(MatchState* ms, const char* s, const char* p, const char* ep) {
    // The end of the subject matches no item, not even '.', which keeps the repetition loops from
    // running past it.
    if (s >= ms->src_end)
        return 0;
    int c = static_cast<unsigned char>(*s);
    switch (*p) {
        case '.':
            return 1;
        case kEscape:
            return match_class(c, static_cast<unsigned char>(*(p + 1)));
        case '[':
            return match_bracket_class(c, p, ep - 1);
        default:
            return static_cast<unsigned char>(*p) == c;
    }
}

const char* do_match(MatchState* ms, const char* s, const char* p, const char* p_end);

// Counts nesting: "%b()" on "(a(b)c)d" takes cont through 1, 2, 1, 0 and returns the position of
// 'd'. The closing character is tested first, so with two equal delimiters the next one ends the
// match.
const char* match_balance(MatchState* ms, const char* s, const char* p, const char* p_end) {
    if (p + 1 >= p_end)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->src_end || *s != *p)
        return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        count_step(ms);
        if (*s == e) {
            if (--cont == 0)
                return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

// Takes as many repetitions as fit, then gives them back one at a time until the rest matches.
// "a*ab" on "aaab" counts i = 3, fails on "ab" there, and succeeds with i = 2. At i = 0 the item
// is skipped entirely.
const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep,
                       const char* p_end) {
    std::ptrdiff_t i = 0;
    while (single_match(ms, s + i, p, ep)) {
        i++;
        count_step(ms);
    }
    while (i >= 0) {
        const char* res = do_match(ms, (s + i), ep + 1, p_end);
        if (res)
            return res;
        i--;
    }
    return nullptr;
}

// Tries the rest first and consumes one more item only on failure, so "<.->" on "<a><b>" stops at
// "<a>". The do_match call in each round counts the steps.
const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep,
                       const char* p_end) {
    for (;;) {
        const char* res = do_match(ms, s, ep + 1, p_end);
        if (res != nullptr)
            return res;
        if (single_match(ms, s, p, ep)) {
            s++;
        } else {
            return nullptr;
        }
    }
}

// The capture must be recorded before the rest is matched, because the rest may close it or refer
// back to it. On failure level drops again, so another branch starts with the captures it had.
const char* start_capture(MatchState* ms, const char* s, const char* p, const char* p_end,
                          int what) {
    if (ms->level >= kMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level = ms->level + 1;
    const char* res = do_match(ms, s, p, p_end);
    if (res == nullptr)
        ms->level--;
    return res;
}

const char* end_capture(MatchState* ms, const char* s, const char* p, const char* p_end) {
    int l = capture_to_close(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = do_match(ms, s, p, p_end);
    // Reopens the capture, so that a different split tried by an outer repetition can close it at
    // another place.
    if (res == nullptr)
        ms->capture[l].len = kCaptureUnfinished;
    return res;
}

const char* match_capture(MatchState* ms, const char* s, int l) {
    l = check_capture(ms, l);
    // A position capture's negative marker becomes a huge size here, so the length test fails and
    // a back reference to it doesn't match.
    auto len = static_cast<std::size_t>(ms->capture[l].len);
    if (static_cast<std::size_t>(ms->src_end - s) >= len &&
        std::memcmp(ms->capture[l].init, s, len) == 0) {
        return s + len;
    }
    return nullptr;
}

// Tracks how many do_match calls are active, and so bounds the C stack used by recursion. The
// destructor lowers the count on each return; plain items handled by do_match's loop add no depth.
struct DepthScope {
    MatchState* ms;
    explicit DepthScope(MatchState* m) : ms(m) {
        if (++ms->depth > kMaxMatchDepth)
            luaL_error(ms->L, "pattern too complex");
    }
    ~DepthScope() { --ms->depth; }
};

// Returns the end of the match of p from s, or nullptr. Items with a single possible continuation
// advance s and p in the loop; captures and repetitions recurse, since they must learn whether the
// rest matches.
const char* do_match(MatchState* ms, const char* s, const char* p, const char* p_end) {
    DepthScope scope(ms);
    for (;;) {
        count_step(ms);
        if (p >= p_end)
            return s;
        switch (*p) {
            case '(':
                // "()" records the current position instead of text and has no separate closing
                // step.
                if (p + 1 < p_end && *(p + 1) == ')') {
                    return start_capture(ms, s, p + 2, p_end, kCapturePosition);
                }
                return start_capture(ms, s, p + 1, p_end, kCaptureUnfinished);
            case ')':
                return end_capture(ms, s, p + 1, p_end);
            case kEscape:
                if (p + 1 < p_end && *(p + 1) == 'b') {
                    s = match_balance(ms, s, p + 2, p_end);
                    if (s == nullptr)
                        return nullptr;
                    // Skips four pattern bytes: '%', 'b' and the two delimiters.
                    p += 4;
                    continue;
                }
                if (p + 1 < p_end && *(p + 1) == 'f') {
                    // "%f[set]" consumes nothing: it holds where the previous byte is outside the
                    // set and the current one inside. Both ends of the subject count as '\0', so
                    // "%f[%w]" matches at the start of "hi".
                    p += 2;
                    if (p >= p_end || *p != '[') {
                        luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                    }
                    const char* ep = class_end(ms, p, p_end);
                    int previous =
                        (s == ms->src_init) ? '\0' : static_cast<unsigned char>(*(s - 1));
                    int current = (s < ms->src_end) ? static_cast<unsigned char>(*s) : '\0';
                    if (match_bracket_class(previous, p, ep - 1) ||
                        !match_bracket_class(current, p, ep - 1)) {
                        return nullptr;
                    }
                    p = ep;
                    continue;
                }
                if (p + 1 < p_end && std::isdigit(static_cast<unsigned char>(*(p + 1)))) {
                    s = match_capture(ms, s, static_cast<unsigned char>(*(p + 1)));
                    if (s == nullptr)
                        return nullptr;
                    p += 2;
                    continue;
                }
                break;
            case '$':
                // '$' anchors only as the pattern's last byte; elsewhere it goes on as an ordinary
                // character.
                if (p + 1 == p_end)
                    return (s == ms->src_end) ? s : nullptr;
                break;
            default:
                break;
        }
        const char* ep = class_end(ms, p, p_end);
        // The first repetition is tested once here. '?' and '+' use the result, while '*' and '-'
        // test again in their own loops because zero repetitions are allowed.
        int m = single_match(ms, s, p, ep);
        char next = ep < p_end ? *ep : '\0';
        switch (next) {
            case '?': {
                if (m) {
                    // Tries the item as present first; if the rest fails, the loop goes on as
                    // though the item were absent.
                    const char* res = do_match(ms, s + 1, ep + 1, p_end);
                    if (res != nullptr)
                        return res;
                }
                p = ep + 1;
                continue;
            }
            case '*':
                return max_expand(ms, s, p, ep, p_end);
            case '+':
                // One repetition is already matched, so the remaining ones behave like '*' from
                // the next byte.
                return m ? max_expand(ms, s + 1, p, ep, p_end) : nullptr;
            case '-':
                return min_expand(ms, s, p, ep, p_end);
            default:
                if (!m)
                    return nullptr;
                s++;
                p = ep;
                continue;
        }
    }
}

void push_one_capture(MatchState* ms, int i, const char* s, const char* e) {
    // With no captures in the pattern, index 0 stands for the whole match, which is why "%1" works
    // in a replacement for a pattern without parentheses.
    if (i >= ms->level) {
        if (i == 0) {
            lua_pushlstring(ms->L, s, static_cast<std::size_t>(e - s));
        } else {
            luaL_error(ms->L, "invalid capture index");
        }
        return;
    }
    std::ptrdiff_t l = ms->capture[i].len;
    // Reached when the pattern ends with a parenthesis still open, as in "(a".
    if (l == kCaptureUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (l == kCapturePosition) {
        lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
    } else {
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<std::size_t>(l));
    }
}

int push_captures(MatchState* ms, const char* s, const char* e) {
    // A null s, as find passes, suppresses the whole-match value when there are no captures. The
    // stack is grown beforehand because up to 32 values may follow.
    int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, nlevels, "too many captures");
    for (int i = 0; i < nlevels; i++)
        push_one_capture(ms, i, s, e);
    return nlevels;
}

void init_state(MatchState* ms, lua_State* L, const char* s, std::size_t ls, int poll_index) {
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->level = 0;
    ms->depth = 0;
    ms->steps = 0;
    ms->poll_index = poll_index;
}

// Converts a possibly negative one-based position: with length 5, -1 becomes 5 and -10 is clamped
// to 0. Callers still subtract 1 to get an offset.
std::ptrdiff_t start_position(std::ptrdiff_t pos, std::size_t len) {
    if (pos < 0)
        pos += static_cast<std::ptrdiff_t>(len) + 1;
    return pos >= 0 ? pos : 0;
}

const char* find_plain(const char* s1, std::size_t l1, const char* s2, std::size_t l2) {
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return nullptr;
    const char* last = s1 + (l1 - l2);
    for (const char* p = s1; p <= last; ++p) {
        if (std::memcmp(p, s2, l2) == 0)
            return p;
    }
    return nullptr;
}

int find_aux(lua_State* L, bool find) {
    std::size_t ls = 0;
    std::size_t lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    std::ptrdiff_t init = start_position(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init < 0)
        init = 0;
    // An offset equal to the length is allowed, so an empty pattern can match at the very end:
    // find("abc", "", 4) gives 4, 3, while a start of 5 gives nil.
    if (static_cast<std::size_t>(init) > ls) {
        lua_pushnil(L);
        return 1;
    }
    // Plain search applies on request or when no special character is found in the pattern. For
    // "ll" in "hello" the offset is 2, which gives the inclusive range 3 to 4.
    if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
        const char* s2 = find_plain(s + init, ls - static_cast<std::size_t>(init), p, lp);
        if (s2) {
            lua_pushinteger(L, s2 - s + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(s2 - s + lp));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    // Kept as an absolute index, since captures and results are pushed above the poll function.
    int poll_index = lua_gettop(L);
    MatchState ms;
    bool anchor = (*p == '^');
    const char* p_begin = anchor ? p + 1 : p;
    const char* p_end = p + lp;
    const char* s1 = s + init;
    init_state(&ms, L, s, ls, poll_index);
    do {
        ms.level = 0;
        const char* e = do_match(&ms, s1, p_begin, p_end);
        if (e != nullptr) {
            if (find) {
                lua_pushinteger(L, s1 - s + 1);
                lua_pushinteger(L, e - s);
                return push_captures(&ms, nullptr, nullptr) + 2;
            }
            return push_captures(&ms, s1, e);
        }
    } while (s1++ < ms.src_end && !anchor);
    lua_pushnil(L);
    return 1;
}

// Upvalues are the subject, the pattern, the next start offset and the poll. '^' isn't treated as
// an anchor here but matched as a character. The offset is kept between calls, so each call
// resumes where the last match ended.
int gmatch_step(lua_State* L) {
    std::size_t ls = 0;
    std::size_t lp = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    lua_pushvalue(L, lua_upvalueindex(4));
    int poll_index = lua_gettop(L);
    MatchState ms;
    init_state(&ms, L, s, ls, poll_index);
    for (const char* src = s + static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3)));
         src <= ms.src_end; src++) {
        ms.level = 0;
        const char* e = do_match(&ms, src, p, p + lp);
        if (e != nullptr) {
            // After an empty match at the end the offset is length + 1, so the next call skips the
            // loop and returns nothing, ending the iteration.
            lua_Integer next = e - s;
            if (e == src)
                next++;  // empty match: step past it
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return push_captures(&ms, src, e);
        }
    }
    return 0;
}

// Expands the replacement text: "%0" is the whole match, "%1" to "%9" are captures and "%%" is a
// percent sign. Another character after '%', or none, raises an error.
void add_substitution(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    std::size_t l = 0;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (std::size_t i = 0; i < l; i++) {
        if (news[i] != kEscape) {
            luaL_addchar(b, news[i]);
            continue;
        }
        i++;
        if (i >= l)
            luaL_error(ms->L, "invalid use of '%c' in replacement string", kEscape);
        if (!std::isdigit(static_cast<unsigned char>(news[i]))) {
            if (news[i] != kEscape) {
                luaL_error(ms->L, "invalid use of '%c' in replacement string", kEscape);
            }
            luaL_addchar(b, news[i]);
        } else if (news[i] == '0') {
            luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
        } else {
            push_one_capture(ms, news[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void add_value(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            add_substitution(ms, b, s, e);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            int n = push_captures(ms, s, e);
            counted_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            push_one_capture(ms, 0, s, e);
            counted_gettable(L, 3);
            break;
        default:
            break;
    }
    // A function or table that yields nil or false keeps the matched text unchanged. Numbers pass
    // the string test below and are added as text.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

}  // namespace

int pattern_find(lua_State* L) {
    return find_aux(L, true);
}
int pattern_match(lua_State* L) {
    return find_aux(L, false);
}

int pattern_gmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Drops extra arguments so that exactly subject, pattern, offset and poll become the closure's
    // four upvalues, in the order gmatch_step reads them.
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, gmatch_step, 4);
    return 1;
}

int pattern_gsub(lua_State* L) {
    std::size_t srcl = 0;
    std::size_t lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    int tr = lua_type(L, 3);
    // The default limit is the most matches possible, one before each byte and one at the end:
    // gsub("abc", "", "-") makes 4 and gives "-a-b-c-".
    lua_Integer max_s = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    luaL_argcheck(L,
                  tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE,
                  3, "string/function/table expected");
    // Fixes the layout: the replacement stays in slot 3, where add_value reads it, and the poll
    // goes to slot 5, below anything the buffer pushes.
    lua_settop(L, 4);
    lua_pushvalue(L, lua_upvalueindex(1));
    int poll_index = lua_gettop(L);
    bool anchor = (*p == '^');
    const char* p_begin = anchor ? p + 1 : p;
    const char* p_end = p + lp;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    MatchState ms;
    init_state(&ms, L, src, srcl, poll_index);
    lua_Integer n = 0;
    while (n < max_s) {
        ms.level = 0;
        const char* e = do_match(&ms, src, p_begin, p_end);
        if (e) {
            n++;
            add_value(&ms, &b, src, e);
        }
        // A non-empty match moves src past it. After a failure or an empty match one byte is
        // copied instead, so the loop advances or, at the end of the subject, stops.
        if (e && e > src) {
            src = e;
        } else if (src < ms.src_end) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    // Copies what remains when the limit or an anchor ended the loop early.
    luaL_addlstring(&b, src, static_cast<std::size_t>(ms.src_end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace kelvanor::telemetry::scripting::runtime
