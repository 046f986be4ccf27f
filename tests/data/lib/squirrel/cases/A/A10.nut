local a = [1, 2]; print(a.extend([3]) == null); a.reverse(); print(a[0]);
local b = clone a; b[0] = 9; print(a[0]); a.clear(); print(a.len() + b.len());
try { delete b[0]; } catch (e) print(e);
