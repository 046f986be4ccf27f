local t = {a = 1}; print(delete t.a); print("a" in t);
try { delete t.a; } catch (e) print(e);
