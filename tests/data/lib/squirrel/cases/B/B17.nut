// compilestring
local f = compilestring("local n = vargv.len(); if (this == null) return n; return n + 100;");
print(f(1, 2, 3)); print(f.call(null, 1));
try { compilestring("local x = ;"); } catch (e) print(e);
print(compilestring("return 1\0 garbage +")());
print(typeof compilestring(""));
try { compilestring("x", 5); } catch (e) print(e);
