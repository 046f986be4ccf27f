function clear() { return "global clear"; }
local obj = { a = 1, g = function() { return clear(); } };
print(clear()); print(obj.g() == null); print(obj.len());
