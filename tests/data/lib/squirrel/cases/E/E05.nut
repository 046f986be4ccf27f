class K {}
function inner(i, f, s) {
  local n = null, t = {}, a = [], c = inner, nc = print, k = K, o = K(), w = t.weakref();
  local big = 1e20;
  { local gone = 1; }
  foreach (v in [10]) {
    local x = i + s.len() + missing;
  }
}
local h = function() { inner(7, 2.5, "q\"s"); };
h();
