local t = {len = 7}; print(t.len);
try { t.len(); } catch (e) print(e);
print(t.rawin("len"));
