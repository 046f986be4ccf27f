n <- "root";
local u = { f = function() { return n; }, g = function() { return this.n; }, s = function() { n = "set"; } };
print(u.f() + u.g()); u.s(); print(::n + " " + u.rawin("n"));
local w = { s2 = function() { try { zz = 1; } catch (e) print(e); } }; w.s2();
function swap() { this = {n = "swapped"}; return n; } print(swap());
class K { n = "inst"; function m() { return n; } function m3() { return typeof len; } }
print(K().m());
try { print(K().m3()); } catch (e) print(e);
print(typeof len()); print(rawin("print"));
