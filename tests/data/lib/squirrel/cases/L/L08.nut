foreach (src in ["local c = '';", "local c = 'ab';"]) try { compilestring(src); } catch (e) print(e);
