function mk2() { local a = [1]; return a.weakref(); }
function isdead(w) { return w.ref() == null; }
local w2 = mk2();
print(isdead(w2));
