foreach (src in ["const B = true;", "enum E2 { a } local x = E2.b;", "enum E3 { a } local y = E3;", "const C = 1 + 2;"])
  try { compilestring(src); } catch (e) print(e);
