// the instance delegate
class P { x = 1; static s = 2; function m() {} }
local p = P();
print(p.getclass() == P); print(p.rawget("x")); print(p.rawin("m")); print(p.rawin("s")); print(p.rawin("q"));
p.rawset("x", 7); print(p.x);
try { p.rawset("q", 1); } catch (e) print(e);
try { p.rawget("q"); } catch (e) print(e);
print(p.tostring() == "" + p);
