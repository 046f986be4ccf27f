print("x" + null); print(("" + {}).slice(0, 13)); print(("" + print).slice(0, 12));
local s = "x"; s += 1; s += null; print(s);
