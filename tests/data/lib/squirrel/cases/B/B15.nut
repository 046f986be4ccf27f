// callee, collectgarbage
print([1].map(@(x) callee())[0] != null);
local f = function() { return callee(); }; print(f() == f);
print(typeof collectgarbage()); print(collectgarbage() >= 0);
