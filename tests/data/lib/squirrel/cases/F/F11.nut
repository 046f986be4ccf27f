local e = { v = 42 };
local f = function() { return v; }.bindenv(e);
print(f()); print({ v = 1, g = f }.g());
