foreach (src in [@"local s = ""\q"";", @"local s = ""abc", "local s = \"a\nb\";"])
  try { compilestring(src); } catch (e) print(e);
