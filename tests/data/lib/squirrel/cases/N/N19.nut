class V { x = 0; constructor(a) { x = a; } function _add(o) { return x + o; } function _sub(o) { return x - o; }
  function _mul(o) { return x * o; } function _div(o) { return x / o; } function _modulo(o) { return x % o; } }
print(V(6) + 1); print(V(6) - 1); print(V(6) * 2); print(V(6) / 4); print(V(7) % 4);
local v = V(3); v += 2; print(v); local w = V(3); w++; print(w);
try { print(1 + V(1)); } catch (e) print(e);
try { print(V(1) < 5); } catch (e) print(e);
try { print(-V(1)); } catch (e) print(e);
class F1 { function _cmp(o) { return 1.5; } } try { print(F1() > F1()); } catch (e) print(e);
print(([] <=> []) != 5);
