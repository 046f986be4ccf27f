foreach (src in ["break;", "1 = 2;", "local x; x <- 1;", "++1;", "local y; delete y;", "local z = ;",
                 "local C; class C {}", "class 5 {}"])
  try { compilestring(src); print("ok"); } catch (e) print(e);
