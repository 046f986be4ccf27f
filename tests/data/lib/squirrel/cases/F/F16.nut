foreach (src in ["function f(a = 1, b) {}", "function f(a = 1, ...) {}"])
  try { compilestring(src); } catch (e) print(e);
