local fs = []; for (local i = 0; i < 3; i++) fs.push(function() { return i; });
local s = ""; foreach (f in fs) s += f(); print(s);
local gs = []; for (local i = 0; i < 3; i++) { local j = i; gs.push(@() j); }
s = ""; foreach (g in gs) s += g(); print(s);
local hs = []; foreach (k, v in [7, 8]) hs.push(@() k + ":" + v);
s = ""; foreach (h in hs) s += h() + " "; print(s);
local ws = []; local n = 0; while (n < 3) { local m = n; ws.push(@() m); n++; }
s = ""; foreach (w in ws) s += w(); print(s);
local f; { local x = 1; f = function() { return x; }; x = 5; } print(f());
function mk() { local a = []; for (local i = 0; i < 3; i++) { local v = i * 10; a.push(function() { v++; return v; }); } return a; }
local m = mk(); m[0](); print(m[0]() + "," + m[1]() + "," + m[2]());
