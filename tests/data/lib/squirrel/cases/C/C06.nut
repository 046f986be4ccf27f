class V {
  x = 0;
  constructor(a) { x = a; }
  function _add(o) { return V(x + o.x); }
  function _unm() { return V(-x); }
  function _cmp(o) { return x <=> o.x; }
  function _tostring() { return "V(" + x + ")"; }
  function _typeof() { return "vec"; }
}
local a = V(1), b = V(2);
print(a + b); print(-a); print(a < b); print(typeof a); print(type(a)); print("" + b);
