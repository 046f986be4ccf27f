print((@(a, b) a * b)(6, 7)); print((function(x) { return x + 1; })(1));
local t = { function m() { return "m"; } }; print(t.m());
function T_f() {} print(typeof ::T_f);
