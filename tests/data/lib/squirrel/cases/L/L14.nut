foreach (src in ["local a = \x01;", "/* open", "local s = \"\\x\";", "local s = \"\\u0041\";", "local c = 'é';", "local x = 1.5e-x;"])
  try { compilestring(src); print("ok"); } catch (e) print(e);
print('\xE9'); print(1e5e3); print("\x4142"); print(@"a""b"); print(typeof 1.); print(1.e2);
