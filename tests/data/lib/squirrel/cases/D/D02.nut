// the hidden foreach iterator is listed only when the container is a plain local
function keys(level) {
  local ks = [];
  foreach (k, v in getstackinfos(level).locals) ks.append(k);
  ks.sort();
  local s = ks[0];
  for (local i = 1; i < ks.len(); i++) s += " " + ks[i];
  return s;
}
local arr = [10, 20];
foreach (v in arr) print(keys(2));
foreach (v in [10]) print(keys(2));
local t = {a = arr};
foreach (v in t.a) print(keys(2));
foreach (v in arr) foreach (w in arr) { print(keys(2)); break; }
function inner(list) {
  foreach (i, x in list) {
    foreach (y in [7]) {
      local z = i + x + missing;
    }
  }
}
inner(arr);
