foreach (src in ["if (1) { print(1); } print(2);", "if (1) print(1); else { print(2); } print(3);",
                 "if (1) print(1); print(2);", "if (1) { print(1); }; print(2);", "{ print(1); } print(2);"])
  try { compilestring(src); print("ok"); } catch (e) print(e);
