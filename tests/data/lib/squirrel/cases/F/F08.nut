function pair() { local v = 0; return [function() { v++; }, function() { return v; }]; }
local p = pair(); p[0](); p[0](); print(p[1]());
local x = 1; local f = function() { return x; }; x = 2; print(f());
