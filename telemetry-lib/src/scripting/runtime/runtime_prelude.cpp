#include "scripting/runtime/runtime_prelude.hpp"

namespace kelvanor::telemetry::scripting::runtime {

// Builds Luau's library surface out of LuaJIT's libraries. It runs once per
// state with the full libraries in reach and returns the shared script
// globals (read-only) and the helper table that lowered chunks use. Nothing
// that it keeps in locals (debug, bit, the raw functions) is reachable from
// scripts afterwards.
const char* const kRuntimePrelude = R"lua(
local raw, host = ...
local type, next, select, error, rawget, rawset, rawequal = raw.type, raw.next, raw.select, raw.error, raw.rawget, raw.rawset, raw.rawequal
local setmetatable, getmetatable, tonumber, unpack = raw.setmetatable, raw.getmetatable, raw.tonumber, raw.unpack
local debug_getmetatable, debug_setmetatable = raw.debug.getmetatable, raw.debug.setmetatable
local debug_getinfo, debug_traceback = raw.debug.getinfo, raw.debug.traceback
local bit, S, T, M, O, C = raw.bit, raw.string, raw.table, raw.math, raw.os, raw.coroutine
local floor, sub, byte, char, plain_find, raw_gmatch = M.floor, S.sub, S.byte, S.char, S.find, S.gmatch
local luau_tostring, numtext = host.tostring, host.numtext
-- Calls a library function that calls back into scripts, counting the
-- nesting so that deep recursion through it fails cleanly.
local guarded = host.counted

-- A frozen table is empty; its metatable holds the contents under __index and
-- this function under __newindex, which marks the table as frozen.
local ORIGINAL = {}  -- private key: in a frozen table's metatable, the metatable it had before

local function readonly_error() error("attempt to modify a readonly table", 2) end

-- Host-built records are frozen tables too, cheaper to make: their values sit
-- in the record itself under private keys, and a metatable shared by every
-- record of the same fields maps names to those keys.
local SHAPE = {}  -- private key: in a record metatable, field name -> private key

local function record_contents(t, shape)
  local c = {}
  for name, key in next, shape do c[name] = rawget(t, key) end
  return c
end

-- Records whose fields are read through their metatable's __index, such
-- as a record made for a row of a block and the record nested in it.
local VIEW = {}  -- private key: in such a metatable, its field names as keys

local function view_contents(t, m, field_of)
  local c, read = {}, rawget(m, "__index")
  for name in next, field_of do c[name] = read(t, name) end
  return c
end

-- The contents of a frozen table; nil for every other value.
local function contents_of(t)
  local m = getmetatable(t)
  if type(m) == "table" and rawget(m, "__newindex") == readonly_error then
    local shape = rawget(m, SHAPE)
    if shape then return record_contents(t, shape) end
    local field_of = rawget(m, VIEW)
    if field_of then return view_contents(t, m, field_of) end
    return rawget(m, "__index")
  end
  return nil
end

local function typeof(x)
  local t = type(x)
  if t == "userdata" then
    local m = debug_getmetatable(x)
    if m then
      local n = rawget(m, "__type")
      if type(n) == "string" then return n end
    end
  end
  return t
end

local userdata_type = host.userdata_type
local function luau_type(x)
  local t = type(x)
  if t == "userdata" then return userdata_type(x) end
  return t
end

-- The error level of the innermost caller outside this library, so that an
-- argument error names the script's line however many helpers checked the
-- argument (and no line when a C function such as pcall made the call).
local function library_caller_level()
  local level = 3  -- 1 is this function, 2 the function that raises
  while true do
    local d = debug_getinfo(level, "S")
    if not d or d.source ~= "=runtime" then return level - 1 end
    level = level + 1
  end
end

local function arg_error(n, fname, message)
  error("invalid argument #" .. n .. " to '" .. fname .. "' (" .. message .. ")", library_caller_level())
end

-- tonumber without binary literals, which exist only in source text.
local function luau_tonumber(x, base)
  if base == nil and type(x) == "string" and plain_find(x, "^%s*[-+]?0[bB]") then return nil end
  return tonumber(x, base)
end

-- A number argument as the library's C functions read one: numbers, and
-- strings that convert to a number.
local function number_arg(x, n, fname, count)
  if type(x) == "number" then return x end
  local v = type(x) == "string" and luau_tonumber(x)
  if v then return v end
  local got = (count and n > count) and "no value" or typeof(x)
  arg_error(n, fname, "number expected, got " .. got)
end

-- Integer arguments are truncated toward zero, as a C cast does.
local ceil = M.ceil
local function truncate(x)
  if x >= 0 then return floor(x) end
  return ceil(x)
end

local function check_table(t, n, fname)
  if type(t) ~= "table" then arg_error(n, fname, "table expected, got " .. typeof(t)) end
end

-- Freezes in place: the contents move into a hidden table behind __index and
-- every write raises. Identity is kept, so references stay valid.
local function freeze(t)
  check_table(t, 1, "freeze")
  if contents_of(t) then arg_error(1, "freeze", "table is already frozen") end
  local real = debug_getmetatable(t)
  if real ~= nil and rawget(real, "__metatable") ~= nil then
    arg_error(1, "freeze", "table has a protected metatable")
  end
  local store = {}
  for k, v in next, t do store[k] = v end
  for k in next, store do rawset(t, k, nil) end
  local m = {}
  if real then
    for k, v in next, real do m[k] = v end
    setmetatable(store, real)
  end
  m.__index = store
  m.__newindex = readonly_error
  m[ORIGINAL] = real
  debug_setmetatable(t, m)
  return t
end

local function isfrozen(t)
  check_table(t, 1, "isfrozen")
  return contents_of(t) ~= nil
end

local function luau_getmetatable(x)
  if contents_of(x) then return rawget(getmetatable(x), ORIGINAL) end
  return getmetatable(x)
end

local function luau_setmetatable(t, m)
  if type(t) == "table" and contents_of(t) then error("attempt to modify a readonly table", 2) end
  return setmetatable(t, m)
end

local function luau_rawget(t, k) return rawget(contents_of(t) or t, k) end

local function luau_rawset(t, k, v)
  if contents_of(t) then error("attempt to modify a readonly table", 2) end
  return rawset(t, k, v)
end

local function luau_rawlen(t)
  local c = contents_of(t)
  return #(c or t)
end

local function luau_next(t, k) return next(contents_of(t) or t, k) end

local function luau_pairs(t)
  check_table(t, 1, "pairs")
  return luau_next, t, nil
end

local function ipairs_step(t, i)
  i = i + 1
  local v = rawget(contents_of(t) or t, i)
  if v ~= nil then return i, v end
end

local function luau_ipairs(t)
  check_table(t, 1, "ipairs")
  return ipairs_step, t, 0
end

local function luau_unpack(t, i, j) return unpack(contents_of(t) or t, i, j) end

local function metamethod(x, name)
  local m = debug_getmetatable(x)
  if m then return rawget(m, name) end
  return nil
end

-- Helpers that lowered chunks call ------------------------------------------

local function len(x)
  local t = type(x)
  if t == "string" then return #x end
  if t == "table" then
    local m = getmetatable(x)
    if type(m) == "table" then
      local f = rawget(m, "__len")
      if f then return f(x) end
      if rawget(m, "__newindex") == readonly_error then return #contents_of(x) end
    end
    return #x
  end
  local f = metamethod(x, "__len")
  if f then return f(x) end
  error("attempt to get length of a " .. typeof(x) .. " value", 2)
end

local function iter(a, b, c)
  if type(a) == "table" then
    local m = debug_getmetatable(a)
    if m then
      local it = rawget(m, "__iter")
      if it then return it(a) end
      if rawget(m, "__call") then return a, b, c end
    end
    return luau_next, a, nil
  end
  return a, b, c
end

local function cat(a, b, level)
  local ta, tb = type(a), type(b)
  if ta == "string" and tb == "string" then return a .. b end
  if (ta == "string" or ta == "number") and (tb == "string" or tb == "number") then
    if ta == "number" then a = numtext(a) end
    if tb == "number" then b = numtext(b) end
    return a .. b
  end
  local h = metamethod(a, "__concat") or metamethod(b, "__concat")
  if h then return h(a, b) end
  error("attempt to concatenate " .. typeof(a) .. " with " .. typeof(b), level or 2)
end

-- A chain a .. b .. c of more than two operands: joined at once when all are
-- strings or numbers, else folded from the right as the operator would.
local concat_strings = T.concat
local function catn(...)
  local n = select("#", ...)
  local parts = {...}
  local plain = true
  for i = 1, n do
    local v = parts[i]
    local t = type(v)
    if t == "number" then
      parts[i] = numtext(v)
    elseif t ~= "string" then
      plain = false
      break
    end
  end
  if plain then return concat_strings(parts, "", 1, n) end
  local acc = select(n, ...)
  for i = n - 1, 1, -1 do acc = cat((select(i, ...)), acc, 3) end
  return acc
end

-- Arithmetic operands. The VM converts every string it reads as a number, and
-- it reads binary literals ("0b101") where Luau refuses them. Every operand
-- that is not already a number passes through `num`: such a string comes back
-- as a stand-in whose metamethods raise Luau's message (or call the other
-- operand's metamethod with the string); everything else as it is.
local REFUSED = {}
local function original(x)
  if getmetatable(x) == REFUSED then return x.value end
  return x
end
local function refused_arith(event, op)
  return function(a, b)
    a, b = original(a), original(b)
    local h = metamethod(a, event) or metamethod(b, event)
    if h then return h(a, b) end
    if event == "__unm" then error("attempt to perform arithmetic (unm) on " .. typeof(a), 2) end
    error("attempt to perform arithmetic (" .. op .. ") on " .. typeof(a) .. " and " .. typeof(b), 2)
  end
end
for event, op in next, {__add = "add", __sub = "sub", __mul = "mul", __div = "div", __mod = "mod",
                        __pow = "pow", __unm = "unm"} do
  REFUSED[event] = refused_arith(event, op)
end
local function num(x)
  if type(x) == "string" and luau_tonumber(x) == nil and tonumber(x) ~= nil then
    return setmetatable({value = x}, REFUSED)
  end
  return x
end

local function idiv(a, b)
  if type(a) == "number" and type(b) == "number" then return floor(a / b) end
  local x = type(a) == "string" and luau_tonumber(a) or a
  local y = type(b) == "string" and luau_tonumber(b) or b
  if type(x) == "number" and type(y) == "number" then return floor(x / y) end
  local h = metamethod(a, "__idiv") or metamethod(b, "__idiv")
  if h then return h(a, b) end
  error("attempt to perform arithmetic (idiv) on " .. typeof(a) .. " and " .. typeof(b), 2)
end

local function tostr(x)
  if type(x) == "string" then return x end
  return luau_tostring(x)
end

local function callm(object, name, ...) return object[name](object, ...) end

local poll = host.poll
local entries = 0
-- Called at every function entry; reads the clock every thousand entries.
-- Once the run is out of time, poll raises and `entries` stays negative, so
-- every later entry raises again. Returns the start of the function's loop
-- counter.
local function enter()
  entries = entries - 1
  if entries < 0 then entries = poll() end
  return 1
end

-- A for loop's step: zero becomes -0, which the VM runs as a descending
-- loop, as Luau does.
local NEGATIVE_ZERO = -1 / M.huge
local function step(s)
  if s == 0 then return NEGATIVE_ZERO end
  return s
end

local H = {enter = enter, step = step, check = poll, band = bit.band, len = len, iter = iter, cat = cat, catn = catn,
           num = num, idiv = idiv, tostr = tostr, select = select, callm = callm}
-- A chunk as a function of the script's own arguments.
function H.bind(chunk) return function(...) return chunk(H, ...) end end
-- The same for the engine owners' own code around a script's callbacks,
-- which polls nothing itself: the callbacks it calls poll. Polls are
-- branches in compiled code, and every branch taken often enough is
-- compiled again on its own.
local HOST = {}
for k, v in next, H do HOST[k] = v end
HOST.enter = function() return 1 end
HOST.check = function() end
function H.bind_host(chunk) return function(...) return chunk(HOST, ...) end end

-- bit32 ----------------------------------------------------------------------

local tobit, band, bor, bxor, bnot = bit.tobit, bit.band, bit.bor, bit.bxor, bit.bnot
local lshift, rshift, arshift, rol, ror, bswap = bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror, bit.bswap
local TWO32 = 4294967296

local function u32(x) return x % TWO32 end
local function check_number(x, n, fname)
  if type(x) ~= "number" then arg_error(n, fname, "number expected, got " .. typeof(x)) end
  return x
end

local bit32 = {}
function bit32.band(...)
  if select("#", ...) == 0 then return 4294967295 end
  return u32(band(...))
end
function bit32.bor(...)
  if select("#", ...) == 0 then return 0 end
  return u32(bor(...))
end
function bit32.bxor(...)
  if select("#", ...) == 0 then return 0 end
  return u32(bxor(...))
end
function bit32.btest(...) return bit32.band(...) ~= 0 end
function bit32.bnot(x) return u32(bnot(check_number(x, 1, "bnot"))) end
function bit32.lshift(x, d)
  check_number(x, 1, "lshift"); check_number(d, 2, "lshift")
  if d <= -32 or d >= 32 then return 0 end
  if d < 0 then return u32(rshift(x, -d)) end
  return u32(lshift(x, d))
end
function bit32.rshift(x, d)
  check_number(x, 1, "rshift"); check_number(d, 2, "rshift")
  if d <= -32 or d >= 32 then return 0 end
  if d < 0 then return u32(lshift(x, -d)) end
  return u32(rshift(x, d))
end
function bit32.arshift(x, d)
  check_number(x, 1, "arshift"); check_number(d, 2, "arshift")
  if d < 0 then return bit32.lshift(x, -d) end
  if d >= 32 then d = 31 end
  return u32(arshift(x, d))
end
function bit32.lrotate(x, d)
  check_number(x, 1, "lrotate"); check_number(d, 2, "lrotate")
  return u32(rol(x, d % 32))
end
function bit32.rrotate(x, d)
  check_number(x, 1, "rrotate"); check_number(d, 2, "rrotate")
  return u32(ror(x, d % 32))
end
local function field_mask(f, w, fname)
  w = w or 1
  if f < 0 then arg_error(2, fname, "field cannot be negative") end
  if w <= 0 then arg_error(3, fname, "width must be positive") end
  if f + w > 32 then error("trying to access non-existent bits", 3) end
  return f, w, tobit(2 ^ w - 1)
end
function bit32.extract(n, f, w)
  check_number(n, 1, "extract"); check_number(f, 2, "extract")
  local field, _, mask = field_mask(f, w, "extract")
  return u32(band(rshift(n, field), mask))
end
function bit32.replace(n, v, f, w)
  check_number(n, 1, "replace"); check_number(v, 2, "replace"); check_number(f, 3, "replace")
  local field, _, mask = field_mask(f, w, "replace")
  return u32(bor(band(n, bnot(lshift(mask, field))), lshift(band(v, mask), field)))
end
function bit32.countlz(n)
  n = u32(tobit(check_number(n, 1, "countlz")))
  if n == 0 then return 32 end
  local c = 0
  while n < 2147483648 do n = n * 2; c = c + 1 end
  return c
end
function bit32.countrz(n)
  n = tobit(check_number(n, 1, "countrz"))
  if n == 0 then return 32 end
  local c = 0
  while band(n, 1) == 0 do n = rshift(n, 1); c = c + 1 end
  return c
end
function bit32.byteswap(n) return u32(bswap(check_number(n, 1, "byteswap"))) end

-- utf8 -----------------------------------------------------------------------

local utf8 = {charpattern = "[\0-\x7F\xC2-\xF4][\x80-\xBF]*"}

local function encode(c)
  if c < 0x80 then return char(c) end
  if c < 0x800 then return char(0xC0 + floor(c / 0x40), 0x80 + c % 0x40) end
  if c < 0x10000 then
    return char(0xE0 + floor(c / 0x1000), 0x80 + floor(c / 0x40) % 0x40, 0x80 + c % 0x40)
  end
  return char(0xF0 + floor(c / 0x40000), 0x80 + floor(c / 0x1000) % 0x40,
              0x80 + floor(c / 0x40) % 0x40, 0x80 + c % 0x40)
end

function utf8.char(...)
  local n = select("#", ...)
  local parts = {}
  for i = 1, n do
    local c = select(i, ...)
    check_number(c, i, "char")
    if c < 0 or c > 0x10FFFF or c ~= floor(c) then arg_error(i, "char", "value out of range") end
    parts[i] = encode(c)
  end
  return T.concat(parts)
end

-- Decodes the character at byte i: code point and the index after it, or nil.
local function decode(s, i)
  local c = byte(s, i)
  if not c then return nil end
  if c < 0x80 then return c, i + 1 end
  local count, min, cp
  if c >= 0xF0 and c <= 0xF4 then count, min, cp = 3, 0x10000, c - 0xF0
  elseif c >= 0xE0 and c < 0xF0 then count, min, cp = 2, 0x800, c - 0xE0
  elseif c >= 0xC2 and c < 0xE0 then count, min, cp = 1, 0x80, c - 0xC0
  else return nil end
  for k = 1, count do
    local cc = byte(s, i + k)
    if not cc or cc < 0x80 or cc > 0xBF then return nil end
    cp = cp * 64 + (cc - 0x80)
  end
  if cp < min or cp > 0x10FFFF or (cp >= 0xD800 and cp <= 0xDFFF) then return nil end
  return cp, i + count + 1
end

local function position(i, n)
  if i >= 0 then return i end
  if -i > n then return 0 end
  return n + i + 1
end

function utf8.codepoint(s, i, j)
  if type(s) ~= "string" then arg_error(1, "codepoint", "string expected, got " .. typeof(s)) end
  i = position(i or 1, #s)
  j = position(j or i, #s)
  if i < 1 then arg_error(2, "codepoint", "out of range") end
  if j > #s then arg_error(3, "codepoint", "out of range") end
  local out, n = {}, 0
  local p = i
  while p <= j do
    local cp, nxt = decode(s, p)
    if not cp then error("invalid UTF-8 code", 2) end
    n = n + 1
    out[n] = cp
    p = nxt
  end
  return unpack(out, 1, n)
end

function utf8.len(s, i, j)
  if type(s) ~= "string" then arg_error(1, "len", "string expected, got " .. typeof(s)) end
  i = position(i or 1, #s)
  j = position(j or -1, #s)
  if i < 1 or i > #s + 1 then arg_error(2, "len", "initial position out of range") end
  if j > #s then arg_error(3, "len", "final position out of range") end
  local n, p = 0, i
  while p <= j do
    local cp, nxt = decode(s, p)
    if not cp then return nil, p end
    n = n + 1
    p = nxt
  end
  return n
end

local function is_continuation(s, p)
  local c = byte(s, p)
  return c ~= nil and c >= 0x80 and c <= 0xBF
end

function utf8.offset(s, n, i)
  if type(s) ~= "string" then arg_error(1, "offset", "string expected, got " .. typeof(s)) end
  check_number(n, 2, "offset")
  local len = #s
  i = position(i or (n >= 0 and 1 or len + 1), len)
  if i < 1 or i > len + 1 then arg_error(3, "offset", "position out of range") end
  if n == 0 then
    while i > 1 and is_continuation(s, i) do i = i - 1 end
    return i
  end
  if is_continuation(s, i) then error("initial position is a continuation byte", 2) end
  if n < 0 then
    while n < 0 and i > 1 do
      repeat i = i - 1 until i <= 1 or not is_continuation(s, i)
      n = n + 1
    end
  else
    n = n - 1
    while n > 0 and i <= len do
      repeat i = i + 1 until not is_continuation(s, i)
      n = n - 1
    end
  end
  if n == 0 then return i end
  return nil
end

local function codes_step(s, i)
  local len = #s
  if i > 0 then
    i = i + 1
    while is_continuation(s, i) do i = i + 1 end
  else
    i = 1
  end
  if i > len then return nil end
  local cp = decode(s, i)
  if not cp then error("invalid UTF-8 code", 2) end
  return i, cp
end

function utf8.codes(s)
  if type(s) ~= "string" then arg_error(1, "codes", "string expected, got " .. typeof(s)) end
  return codes_step, s, 0
end

-- table ----------------------------------------------------------------------

local function writable(t, fname)
  check_table(t, 1, fname)
  if contents_of(t) then error("attempt to modify a readonly table", 3) end
  return t
end

local luau_table = {
  remove = function(t, ...) return T.remove(writable(t, "remove"), ...) end,
  sort = function(t, f) return guarded(T.sort, writable(t, "sort"), f) end,
  maxn = function(t) check_table(t, 1, "maxn"); return T.maxn(contents_of(t) or t) end,
  getn = function(t) check_table(t, 1, "getn"); return len(t) end,
  unpack = luau_unpack,
  pack = function(...) return {n = select("#", ...), ...} end,
  freeze = freeze,
  isfrozen = isfrozen,
}

function luau_table.concat(t, sep, i, j)
  check_table(t, 1, "concat")
  local c = contents_of(t) or t
  i = i or 1
  j = j or #c
  for k = i, j do
    if type(c[k]) == "number" then
      local copy = {}
      for m = i, j do
        local v = c[m]
        copy[m - i + 1] = type(v) == "number" and numtext(v) or v
      end
      return T.concat(copy, sep)
    end
  end
  return T.concat(c, sep, i, j)
end

-- Luau keeps a key stored past the end of the array in the hash part, so the
-- length stays where it was; LuaJIT sizes its array part more generously
-- and would take the key in (key 2 of an empty table), moving the border.
-- A hash node made and emptied beforehand receives the key instead, when the
-- hash part holds no other key in its place (always so for a table that
-- had none).
local SPARE = {}  -- private key, set and cleared to make that node
local function set_past_end(t, pos, v)
  rawset(t, SPARE, true)
  rawset(t, SPARE, nil)
  rawset(t, pos, v)
end

-- A position inside the array shifts the elements after it up; any other
-- position only sets that key.
function luau_table.insert(t, ...)
  writable(t, "insert")
  local count = select("#", ...)
  if count == 1 then return T.insert(t, (...)) end
  if count ~= 2 then error("wrong number of arguments to 'insert'", 2) end
  local pos, v = ...
  pos = truncate(number_arg(pos, 2, "insert"))
  local n = #t
  if pos >= 1 and pos <= n then return T.insert(t, pos, v) end
  if pos > n + 1 then return set_past_end(t, pos, v) end
  rawset(t, pos, v)
end

function luau_table.foreach(t, f)
  check_table(t, 1, "foreach")
  for k, v in luau_next, t do
    local r = f(k, v)
    if r ~= nil then return r end
  end
end

function luau_table.foreachi(t, f)
  check_table(t, 1, "foreachi")
  for i = 1, len(t) do
    local r = f(i, t[i])
    if r ~= nil then return r end
  end
end

function luau_table.create(n, v)
  n = truncate(check_number(n, 1, "create"))
  if not (n >= 0) then arg_error(1, "create", "size out of range") end
  local t = {}
  if v ~= nil then
    for i = 1, n do t[i] = v end
  end
  return t
end

function luau_table.find(t, v, init)
  check_table(t, 1, "find")
  init = init or 1
  if init < 1 then arg_error(3, "find", "index out of range") end
  local c = contents_of(t) or t
  for i = init, #c do
    if rawequal(c[i], v) then return i end
  end
  return nil
end

function luau_table.clear(t)
  writable(t, "clear")
  for k in next, t do rawset(t, k, nil) end
end

function luau_table.clone(t)
  check_table(t, 1, "clone")
  local c = contents_of(t)
  local mt
  if c then
    mt = rawget(getmetatable(t), ORIGINAL)
  else
    mt = debug_getmetatable(t)
    if mt ~= nil and rawget(mt, "__metatable") ~= nil then
      arg_error(1, "clone", "table has a protected metatable")
    end
  end
  local copy = {}
  for k, v in next, c or t do copy[k] = v end
  if mt then setmetatable(copy, mt) end
  return copy
end

function luau_table.move(a1, f, e, t, a2)
  check_table(a1, 1, "move")
  a2 = a2 or a1
  writable(a2, "move")
  if e >= f then
    if t > e or t <= f or a1 ~= a2 then
      for i = 0, e - f do a2[t + i] = a1[f + i] end
    else
      for i = e - f, 0, -1 do a2[t + i] = a1[f + i] end
    end
  end
  return a2
end

-- math -----------------------------------------------------------------------

local luau_math = {}
for k, v in next, M do
  if k ~= "mod" then luau_math[k] = v end
end
luau_math.round = host.round
function luau_math.sign(x)
  check_number(x, 1, "sign")
  if x > 0 then return 1 elseif x < 0 then return -1 end
  return 0
end
function luau_math.clamp(x, lo, hi)
  check_number(x, 1, "clamp"); check_number(lo, 2, "clamp"); check_number(hi, 3, "clamp")
  if not (lo <= hi) then error("max must be greater than or equal to min", 2) end
  if x < lo then return lo elseif x > hi then return hi end
  return x
end
-- The first argument stays unless a later one compares strictly greater
-- (max) or less (min), so a leading nan or -0 is kept.
local function extreme(fname, later_wins, ...)
  local count = select("#", ...)
  local x = number_arg((...), 1, fname, count)
  for i = 2, count do
    local v = number_arg((select(i, ...)), i, fname)
    if later_wins(v, x) then x = v end
  end
  return x
end
local function greater(a, b) return a > b end
local function less(a, b) return a < b end
-- Two numbers, the common case, take the short way.
function luau_math.max(...)
  local a, b = ...
  if select("#", ...) == 2 and type(a) == "number" and type(b) == "number" then
    if b > a then return b end
    return a
  end
  return extreme("max", greater, ...)
end
function luau_math.min(...)
  local a, b = ...
  if select("#", ...) == 2 and type(a) == "number" and type(b) == "number" then
    if b < a then return b end
    return a
  end
  return extreme("min", less, ...)
end
function luau_math.lerp(a, b, t)
  check_number(a, 1, "lerp"); check_number(b, 2, "lerp"); check_number(t, 3, "lerp")
  if t == 1 then return b end
  return a + (b - a) * t
end
function luau_math.map(x, inmin, inmax, outmin, outmax)
  return outmin + (x - inmin) * (outmax - outmin) / (inmax - inmin)
end
function luau_math.isnan(x) return x ~= x end
function luau_math.isinf(x) return x == M.huge or x == -M.huge end
function luau_math.isfinite(x) return x == x and x ~= M.huge and x ~= -M.huge end

-- string ---------------------------------------------------------------------

local luau_string = {
  byte = S.byte, char = S.char, len = S.len, lower = S.lower, upper = S.upper,
  reverse = S.reverse, sub = S.sub,
  find = host.find, match = host.match, gmatch = host.gmatch, gsub = host.gsub,
  format = host.format, pack = host.pack, unpack = host.unpack, packsize = host.packsize,
}
local raw_rep = S.rep
-- No separator argument: a third argument is ignored.
function luau_string.rep(s, n) return raw_rep(s, n) end
function luau_string.split(s, sep)
  if type(s) ~= "string" then arg_error(1, "split", "string expected, got " .. typeof(s)) end
  sep = sep or ","
  local out, n = {}, 0
  if sep == "" then
    for i = 1, #s do out[i] = sub(s, i, i) end
    return out
  end
  local start = 1
  while true do
    local i, j = plain_find(s, sep, start, true)
    n = n + 1
    if not i then
      out[n] = sub(s, start)
      return out
    end
    out[n] = sub(s, start, i - 1)
    start = j + 1
  end
end

-- os, debug, coroutine ---------------------------------------------------------

local DATE_CONVERSIONS = "aAbBcdHIjmMpSUwWxXyYzZ%"
local function luau_date(format, t)
  format = format or "%c"
  if type(format) ~= "string" then arg_error(1, "date", "string expected, got " .. typeof(format)) end
  local f = format
  if sub(f, 1, 1) == "!" then f = sub(f, 2) end
  if f ~= "*t" then
    for conversion in raw_gmatch(f, "%%(.?)") do
      if conversion == "" or not plain_find(DATE_CONVERSIONS, conversion, 1, true) then
        arg_error(1, "date", "invalid conversion specifier '%" .. conversion .. "'")
      end
    end
  end
  return O.date(format, t)
end
local luau_os = {clock = O.clock, date = luau_date, time = O.time, difftime = O.difftime}

local function info(a, b, c)
  local co
  if type(a) == "thread" then co, a, b = a, b, c end
  if type(b) ~= "string" then arg_error(2, "info", "string expected, got " .. typeof(b)) end
  local target = a
  if type(a) == "number" then
    if a < 0 then arg_error(1, "info", "level can't be negative") end
    if not co then target = a + 1 end
  elseif type(a) ~= "function" then
    arg_error(1, "info", "function or level expected")
  end
  local d
  if co then d = debug_getinfo(co, target, "Slnuf") else d = debug_getinfo(target, "Slnuf") end
  if not d then return end
  local out, n = {}, 0
  for i = 1, #b do
    local o = sub(b, i, i)
    if o == "s" then n = n + 1; out[n] = d.short_src
    elseif o == "l" then n = n + 1; out[n] = (d.currentline and d.currentline >= 0) and d.currentline or d.linedefined
    elseif o == "n" then n = n + 1; out[n] = d.name
    elseif o == "a" then n = n + 2; out[n - 1] = d.nparams or 0; out[n] = d.isvararg or false
    elseif o == "f" then n = n + 1; out[n] = d.func
    else arg_error(2, "info", "invalid option") end
  end
  return unpack(out, 1, n)
end
local luau_debug = {info = info, traceback = debug_traceback}

local closed = setmetatable({}, {__mode = "k"})
local luau_coroutine = {
  create = C.create, running = C.running, yield = C.yield,
  isyieldable = C.isyieldable or function() return C.running() ~= nil end,
}
function luau_coroutine.status(co)
  if closed[co] then return "dead" end
  return C.status(co)
end
function luau_coroutine.resume(co, ...)
  if closed[co] then return false, "cannot resume dead coroutine" end
  return guarded(C.resume, co, ...)
end
-- The wrapper raises the coroutine's error as it stands.
local function wrapped_results(ok, ...)
  if ok then return ... end
  error((...), 0)
end
function luau_coroutine.wrap(f)
  local co = C.create(f)
  return function(...) return wrapped_results(guarded(C.resume, co, ...)) end
end
function luau_coroutine.close(co)
  local s = luau_coroutine.status(co)
  if s == "suspended" or s == "dead" then
    closed[co] = true
    return true
  end
  error("cannot close a " .. s .. " coroutine", 2)
end

-- globals --------------------------------------------------------------------

local function luau_collectgarbage(option)
  if option == "count" then return raw.collectgarbage("count") end
  error("collectgarbage called with invalid option", 2)
end

-- error(message, level) as in Luau, whose callers of a script and whose
-- library are C functions: a level that names a frame of our own chunks
-- gives the message without a position.
local internal_chunks = host.internal_chunks
local function luau_error(message, level)
  local n = level == nil and 1 or tonumber(level)
  if n == nil or n < 1 then return error(message, level) end
  local caller = debug_getinfo(n + 1, "S")
  error(message, (caller and internal_chunks[caller.source]) and 0 or n + 1)
end

local host_load = host.load
local function luau_loadstring(source, chunkname)
  local f, err = host_load(source, chunkname)
  if not f then return nil, err end
  return H.bind(f)
end

local G = {
  assert = raw.assert, error = luau_error, pcall = raw.pcall, xpcall = raw.xpcall, select = select,
  tonumber = luau_tonumber, rawequal = rawequal, newproxy = raw.newproxy,
  getmetatable = luau_getmetatable, setmetatable = luau_setmetatable,
  rawget = luau_rawget, rawset = luau_rawset, rawlen = luau_rawlen,
  next = luau_next, pairs = luau_pairs, ipairs = luau_ipairs, unpack = luau_unpack,
  type = luau_type, typeof = typeof, tostring = luau_tostring, print = host.print,
  collectgarbage = luau_collectgarbage,
  gcinfo = function() return floor(raw.collectgarbage("count")) end,
  loadstring = luau_loadstring,
  _VERSION = "Luau 0.728",
  bit32 = freeze(bit32), utf8 = freeze(utf8), table = freeze(luau_table), math = freeze(luau_math),
  os = freeze(luau_os), debug = freeze(luau_debug), coroutine = freeze(luau_coroutine),
  buffer = freeze(host.buffer), vector = freeze(host.vector), integer = freeze(host.integer),
  string = freeze(luau_string),
}

-- String methods look up the library's contents directly; the string
-- metatable itself stays out of reach behind a read-only stand-in.
local string_meta = debug_getmetatable("")
string_meta.__index = contents_of(G.string)
string_meta.__metatable = freeze({__index = G.string})

local function freeze_globals()
  return freeze(G)
end

local double_array, ffi_cast = host.ffi.typeof("const double *"), host.ffi.cast
local function read_doubles(p) return ffi_cast(double_array, p) end
-- For the engine's own script code that hands numbers to the host through
-- an array the host owns; never given to a script.
local writable_array = host.ffi.typeof("double *")
local function write_doubles(p) return ffi_cast(writable_array, p) end

-- Record makers for host-built samples: for a list of field names, a function
-- build(v1, ..., vn) -> record, a function call(f, v1, ..., vn) -> f(record)
-- and a function rows(f, count, out, p1, ..., pn) that does what call does
-- for each row r = 1..count, in order (polls are the script function's own,
-- as with call); it stores the first result of row r in out[r] and the
-- number of rows that completed in out.n. Field i of row r is element r - 1
-- of the host's array of doubles at light userdata p_i, which holds at least
-- count values: the host checks that before the call. The arrays are read
-- through the VM's C data access, which compiles to plain loads; neither it
-- nor any pointer reaches a script, which only sees each record's numbers.
--
-- A record keeps its values under string keys made of the state's secret
-- (hex digits from the host, which no script sees) and a number: constant
-- keys let the VM copy a record's table from a template instead of adding
-- each key, and no script can name them, so only the metatable reaches the
-- values. The code is generated from the field count and the secret alone;
-- names never enter it.
local MAX_RECORD_FIELDS = 180
local raw_loadstring, concat = raw.loadstring, T.concat

local function quoted_key(secret, i) return "'" .. secret .. i .. "'" end

local function record_maker(names, secret)
  local n = #names
  if n > MAX_RECORD_FIELDS then error("a record holds at most " .. MAX_RECORD_FIELDS .. " fields", 2) end
  if type(secret) ~= "string" or not plain_find(secret, "^%x+$") then error("a record needs the state's secret", 2) end
  local shape = {}
  for i = 1, n do shape[names[i]] = secret .. i end
  local m = {
    __index = function(t, k)
      local key = shape[k]
      if key then return rawget(t, key) end
      return nil
    end,
    __newindex = readonly_error,
    [SHAPE] = shape,
  }
  local params, fields, columns, arrays, row_fields = {}, {}, {}, {}, {}
  for i = 1, n do
    local key = quoted_key(secret, i)
    params[i] = "v" .. i
    fields[i] = "[" .. key .. "] = v" .. i
    columns[i] = "p" .. i
    arrays[i] = "read(p" .. i .. ")"
    row_fields[i] = "[" .. key .. "] = p" .. i .. "[r - 1]"
  end
  local p, f = concat(params, ", "), concat(fields, ", ")
  local sep = n > 0 and ", " or ""
  local code = "local setmetatable, M, read = ... " ..
    "return function(" .. p .. ") return setmetatable({" .. f .. "}, M) end, " ..
    "function(callback" .. sep .. p .. ") return callback(setmetatable({" .. f .. "}, M)) end, " ..
    "function(callback, count, out" .. sep .. concat(columns, ", ") .. ") " ..
    (n > 0 and (concat(columns, ", ") .. " = " .. concat(arrays, ", ") .. " ") or "") ..
    "out.n = 0 for r = 1, count do " ..
    "out[r] = callback(setmetatable({" .. concat(row_fields, ", ") .. "}, M)) out.n = r end end"
  return raw_loadstring(code, "=record")(setmetatable, m, read_doubles)
end

-- Records for the rows of a block: row(v1, ..., vn, c1, ..., cm) makes a
-- record of `names` holding its own values (all but that of field number
-- `nested`, when that is not 0) and, after them, the values of a nested
-- record of `nested_names`, which is field `nested`. The nested record is made afresh
-- at each read of that field, with its own copy of those values: a record
-- that a script only reads from thus never reaches the heap, where a nested
-- record kept in its parent, or one that refers to it, would. The first
-- field, which must not be the nested one, tells a row apart (its time):
-- nested records of one row compare equal. Each field is read under a constant key, which the compiler needs
-- to keep a record off the heap; names enter the code only as quoted
-- strings.
local function row_record_maker(names, nested, nested_names, secret)
  local n, m = #names, #nested_names
  if n + m > MAX_RECORD_FIELDS then error("a record holds at most " .. MAX_RECORD_FIELDS .. " fields", 2) end
  if type(secret) ~= "string" or not plain_find(secret, "^%x+$") then error("a record needs the state's secret", 2) end
  local row_key = quoted_key(secret, "t")
  local outer, inner, params, fields, outer_reads, inner_reads = {}, {}, {}, {}, {}, {}
  local nested_params, nested_fields = {}, {}
  local copies = {"[" .. row_key .. "] = rawget(t, " .. quoted_key(secret, "r1") .. ")"}
  local function read_if(name, value) return "if k == " .. S.format("%q", name) .. " then return " .. value .. " end " end
  for j = 1, m do
    local key = quoted_key(secret, "n" .. j)
    inner[nested_names[j]] = true
    nested_params[j], nested_fields[j] = "c" .. j, "[" .. key .. "] = c" .. j
    copies[#copies + 1] = "[" .. key .. "] = rawget(t, " .. key .. ")"
    inner_reads[#inner_reads + 1] = read_if(nested_names[j], "rawget(v, " .. key .. ")")
  end
  for i = 1, n do
    outer[names[i]] = true
    if i == nested then
      outer_reads[#outer_reads + 1] = read_if(names[i], "setmetatable({" .. concat(copies, ", ") .. "}, im)")
    else
      local key = quoted_key(secret, "r" .. i)
      params[#params + 1] = "v" .. i
      fields[#fields + 1] = "[" .. key .. "] = v" .. i
      outer_reads[#outer_reads + 1] = read_if(names[i], "rawget(t, " .. key .. ")")
    end
  end
  for j = 1, m do params[#params + 1], fields[#fields + 1] = nested_params[j], nested_fields[j] end
  local code = "local setmetatable, rawget, om, im = ... " ..
    "im.__index = function(v, k) " .. concat(inner_reads) .. "return nil end " ..
    "im.__eq = function(a, b) return rawget(a, " .. row_key .. ") == rawget(b, " .. row_key .. ") end " ..
    "om.__index = function(t, k) " .. concat(outer_reads) .. "return nil end " ..
    "return function(" .. concat(params, ", ") .. ") return setmetatable({" ..
    concat(fields, ", ") .. "}, om) end"
  local om = {__newindex = readonly_error, [VIEW] = outer}
  local im = {__newindex = readonly_error, [VIEW] = inner}
  return raw_loadstring(code, "=record")(setmetatable, rawget, om, im)
end

return G, H, freeze_globals, freeze, readonly_error, record_maker, write_doubles, row_record_maker
)lua";

}  // namespace kelvanor::telemetry::scripting::runtime
