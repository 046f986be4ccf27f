function f(a, b) {
  local c = a + b;
  local i = getstackinfos(1);
  local ks = []; foreach (k, v in i.locals) ks.push(k); ks.sort();
  return i.func + "|" + i.src + "|" + i.line + "|" + ks.reduce(@(p, q) p + "," + q) + "|" + i.locals.a;
}
print(f(1, 2));
local g = function() { return getstackinfos(1).func + " " + getstackinfos(2).func + " " + getstackinfos(2).line; };
print(g());
foreach (v in [1]) { local ks = []; foreach (k, x in getstackinfos(1).locals) ks.push(k); ks.sort(); print(ks.reduce(@(p, q) p + "," + q)); }
print([1].map(@(x) getstackinfos(2).func)[0]);
print(getstackinfos(0).locals.len());
