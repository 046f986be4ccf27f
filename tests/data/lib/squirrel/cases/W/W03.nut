function mkcycle() { local a = {}; a.me <- a; return a.weakref(); }
function isdead(w) { return w.ref() == null; }
local w = mkcycle();
print(isdead(w)); print(collectgarbage() > 0); print(isdead(w));
