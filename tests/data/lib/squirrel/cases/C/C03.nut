class A { name = "a"; constructor() { name = "A"; } function hi() { return "A:" + name; } function call_hi() { return hi(); } }
class B extends A { constructor() { base.constructor(); name += "B"; } function hi() { return "B+" + base.hi(); } }
local b = B();
print(b.hi()); print(b.call_hi()); print(b instanceof A); print(B.getbase() == A);
