class D {
  store = null;
  constructor() { store = {}; }
  function _get(k) { if (k in store) return store[k]; throw null; }
  function _set(k, v) { store[k] <- v; }
}
local d = D();
d.color = "red";
print(d.color); print(d.getclass() == D);
try { print(d.size); } catch (e) print(e);
