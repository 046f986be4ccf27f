// the table delegate
local d = {k = 1}; local t = {};
print(t.setdelegate(d) == t); print(t.getdelegate() == d); print(t.k);
print(t.setdelegate(null) == t); print(t.getdelegate() == null);
t.a <- 1; t.b <- 2; print(t.len()); print(t.clear() == null); print(t.len());
print(t.rawdelete("zz") == null); print(t.rawin("a"));
t.rawset("x", 5); print(t.x + " " + t.rawget("x"));
try { t.rawset(null, 1); } catch (e) print(e);
local m = {}.setdelegate({ _get = function(k) { return "meta"; } }); print(m.q); print(m.rawin("q"));
try { m.rawget("q"); } catch (e) print(e);
