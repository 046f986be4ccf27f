// the class delegate
class A </ a = 1 /> { x = 1; function f() {} }
class B extends A {}
print(A.getbase() == null); print(B.getbase() == A);
print(A.rawget("x")); print(A.rawin("f")); print(A.rawin("zz"));
try { A.rawget("zz"); } catch (e) print(e);
local old = A.setattributes("x", {doc = "d"}); print(old == null); print(A.getattributes("x").doc);
print(A.setattributes(null, null).a); print(A.getattributes(null) == null);
try { A.setattributes("zz", null); } catch (e) print(e);
A.rawset("y", 2); A.newmember("z", 3); A.rawnewmember("w", 4, {t = 1}, true);
print(A.y + A.z + A.w + " " + A.getattributes("w").t);
local i = A.instance(); print(typeof i); print(i.x);
try { A.newmember("late", 1); } catch (e) print(e);
A.rawset("late", 1); print(A.rawin("late"));
