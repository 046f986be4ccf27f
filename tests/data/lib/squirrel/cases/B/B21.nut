// array callbacks survive the array changing under them
local a = [3, 1, 2];
try { a.sort(function(x, y) { a.clear(); return 0; }); } catch (e) print(e);
local b = [1, 2, 3]; print(b.map(function(x) { b.clear(); return x; }).len());
local c = [1, 2, 3]; c.apply(function(x) { c.pop(); return x * 10; }); print(c.len() + " " + c[0]);
local d = [1, 2]; print(d.filter(function(i, x) { d.push(x); return true; }).len());
local e = [1, 2, 3]; print(e.reduce(function(p, q) { e.resize(0); return p + q; }));
local s = [1, 2]; s.extend(s); print(s.len());
