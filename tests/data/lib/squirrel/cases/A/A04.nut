local a = [[1, "a"], [0, "b"], [1, "c"], [0, "d"]];
a.sort(@(x, y) x[0] <=> y[0]);
local s = ""; foreach (p in a) s += p[1]; print(s);
