local t = {a = 1};
print("a" in t && true); print(true && "a" in t); print("a" in t || false); print(!"a" in t);
class A {} local a = A();
print(a instanceof A && false); print(!a instanceof A); print(a instanceof A ? "y" : "n");
try { print("a" in t | 0); } catch (e) print(e);
