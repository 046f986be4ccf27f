local a = ["pear", "Apple", "apple", "banana", "10", "9"]; a.sort(); print(a.reduce(@(p, c) p + "," + c));
local b = [3, 1.5, -2, 2.5, 0]; b.sort(); print(b.reduce(@(p, c) p + "," + c));
local c = [null, 2, null, 1]; c.sort(); print(c.map(@(x) x == null ? "n" : x).reduce(@(p, q) p + "," + q));
local g = [true, false, true]; g.sort(); print(g[0] + "," + g[1] + "," + g[2]);
local d = [5, 1, 4, 2, 3]; d.sort(@(x, y) (x - y) * 0.5); print(d.reduce(@(p, q) p + "," + q));
local calls = []; [3, 1, 2].sort(function(x, y) { calls.push(x + "" + y); return x <=> y; }); print(calls.reduce(@(p, q) p + " " + q));
local e = [[2, "a"], [1, "b"], [2, "c"], [1, "d"], [2, "e"]]; e.sort(@(x, y) x[0] <=> y[0]); print(e.map(@(p) p[1]).reduce(@(p, q) p + q));
local k = [1, 2, 3, 4]; k.sort(@(x, y) 1); print(k.reduce(@(p, q) p + "," + q));
foreach (f in [@(x, y) "a", function(x, y) { throw 5; }, function(x, y) { throw "str"; }, @(x) 0, @(x, y) -1])
  try { [1, 2, 3, 4].sort(f); } catch (e) print(e);
local h = [2, 1]; h.sort(function(x, y) { return this == getroottable() ? x <=> y : 0; }); print(h[0]);
