class R {
  n = 3; tag = "orig";
  function _call(self, k) { return k * 10; }
  function _nexti(i) { if (i == null) return 0; return i + 1 < n ? i + 1 : null; }
  function _get(i) { return i * i; }
  function _cloned(o) { tag = "copy"; }
}
local r = R();
print(r(4));
local s = ""; foreach (i, v in r) s += i + "=" + v + ";"; print(s);
local c = clone r; print(c.tag + "," + r.tag);
