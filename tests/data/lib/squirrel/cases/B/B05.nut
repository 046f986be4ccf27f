// type() names every raw type
class C {} function g() { yield 1; }
local vals = [null, 1, 1.5, true, "s", {}, [], print, function() {}, g(), newthread(function() {}), C, C()];
local s = ""; foreach (x in vals) s += type(x) + ","; print(s);
local t = {}; print(type(t.weakref()));
class U { function _typeof() { return "mine"; } } print(typeof U() + " " + type(U()));
