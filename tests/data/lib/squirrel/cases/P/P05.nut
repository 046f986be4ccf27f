print("[" + strip("  a b \t\n") + "][" + lstrip("  x ") + "][" + rstrip("  y  ") + "]");
local p = split("a,,b;c", ",;"); print(p.len() + ":" + p[0] + p[1] + p[2]); print(split(",,", ",").len());
try { split("a", ""); } catch (e) print(e);
