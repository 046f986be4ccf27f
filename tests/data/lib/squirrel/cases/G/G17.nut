foreach (src in ["x = 1 +* 2;", "continue;", "local t = { a = 1 b };", "function g(..., a) {}", "function f(a b) {}",
                 "class A { a = 1, b = 2 }", "x = a ? b;", "switch (1) { default: break; case 1: break; }",
                 "try {} catch (e) {} finally {}", "delete 1;", "local x = (1, 2;", "local t = {\"a\" = 1};",
                 "local x = @;", "class C { constructor = 1 }", "local x = ::;", "local function (a) {}"])
  try { compilestring(src); print("ok"); } catch (e) print(e);
