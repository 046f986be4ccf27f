// a weak reference captured as a free variable stays a weak reference
class K { v = 4 }
local t = {a = 1}, k = K();
local wr = t.weakref(), wk = k.weakref();
local f = function() { return typeof wr + " " + wr.ref().a; };
print(f());
function g() { return typeof wk + " " + wk.ref().v; }
print(g());
function mk(o) { local w = o.weakref(); return function() { return typeof w + " " + typeof w.ref(); }; }
local closed = mk(t);
print(closed());
local two = function() { return (function() { return typeof wr + " " + (wr.ref() == t); })(); };
print(two());
local h = @() wr;
print(typeof h() + " " + (h() == wr));
local cell = null;
local set = function() { cell = k.weakref(); return typeof cell; };
print(set() + " " + typeof cell);
function gen() { local w = t.weakref(); yield @() typeof w; }
local gn = gen();
print((resume gn)());
local box = {w = wr};
local viabox = function() { return typeof box.w; };
print(viabox());
