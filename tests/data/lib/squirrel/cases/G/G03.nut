local t = {a = 1}; print("b" in t == false);
class A {} local a = A();
try { print(a instanceof A == true); } catch (e) print(e);
