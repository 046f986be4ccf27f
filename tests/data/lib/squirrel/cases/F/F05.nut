n <- "root";
local t = { n = "t", f = function() { return n; } };
print(t.f());
local g = t.f;
print(g()); print(g.call({ n = "c" }));
