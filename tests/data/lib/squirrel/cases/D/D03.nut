// a temporary keeps its object alive until its stack slot is written again
local w = (function() { local p1 = 0, p2 = 0, p3 = 0, t = {}; return t.weakref(); })();
local alive = w.ref() != null;
print(alive);
local x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0;
print(w.ref() == null);
class R {}
function make() { local a = 0, b = 0, c = 0, r = R(); return r.weakref(); }
local wr = make();
local still = wr.ref() != null;
print(still);
local y1 = 0, y2 = 0, y3 = 0, y4 = 0, y5 = 0, y6 = 0, y7 = 0;
print(wr.ref() == null);
