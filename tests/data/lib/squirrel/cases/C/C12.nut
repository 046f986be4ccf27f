::seen <- "";
class Base { function _inherited(attr) { ::seen += "inh;"; } }
class Derived extends Base { x = 1 }
print(::seen);
class Watch { function _newmember(k, v, a, s) { ::seen += k + ";"; } y = 1; function f() {} }
print(::seen); print("y" in Watch);
