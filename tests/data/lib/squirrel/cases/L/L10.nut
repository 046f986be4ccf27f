foreach (src in ["local n = 0x123456789;", "local n = 018;", "local n = 1e;", "local a = b..c;"])
  try { compilestring(src); } catch (e) print(e);
