foreach (src in ["local x = 0x;", "local x = this = 1;", "function f(a, a) {}", "::x <- 1; delete ::x;", "a.b.c <- 1;",
                 "local t = {[1] = 2 [3] = 4};", "print(\"a\" \"b\");", "class C { static constructor() {} }", "x <- y <- 1;", "1;2;;3"])
  try { compilestring(src); print("ok"); } catch (e) print(e);
