foreach (src in ["foreach (x 5) {}", "if (1 print(2);", "try {} catch e {}"])
  try { compilestring(src); } catch (e) print(e);
