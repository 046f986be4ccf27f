local a = 9, b = 0; local t = {v = 5, n = 0};
print(a % t.n); print(t.v % b); print(-7 % 0);
local c = 7; c %= 0; print(c);
function f() { local x = 3; local h = function() { x %= 0; return x; }; return h(); }
print(f());
::g <- 4; try { ::g %= 0; } catch (e) print(e);
try { ::g %= "x"; } catch (e) print(e);
local tt = {n = 5, f = function() { try { n %= 0; } catch (e) print(e); }}; tt.f();
print((5.5 % 0).tostring().find("nan") != null);
