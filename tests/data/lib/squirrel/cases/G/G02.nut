function f() {
  return
    5
}
print(f() == null);
function id(x) { return x; }
local v = id
(7)
print(v);
try { compilestring("local t = {\n [1] = \"a\"\n [2] = \"b\"\n}"); } catch (e) print(e);
