class P { x = 0; y = 0; constructor(a, b) { x = a; y = b; } function sum() { return x + y; } }
local p = P(2, 3);
print(p.sum()); print(typeof p); print(typeof P); print(p instanceof P); print(p.getclass() == P);
