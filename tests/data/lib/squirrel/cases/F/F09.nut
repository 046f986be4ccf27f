local fs = [];
foreach (v in [1, 2, 3]) fs.push(function() { return v; });
local s = ""; foreach (f in fs) s += f();
local gs = [];
foreach (v in [1, 2, 3]) { local w = v; gs.push(function() { return w; }); }
foreach (g in gs) s += g();
print(s);
