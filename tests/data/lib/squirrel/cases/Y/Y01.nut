function gen(n) { for (local i = 0; i < n; i++) yield i * 10; return 99; }
local s = ""; foreach (i, v in gen(3)) s += i + ":" + v + ";"; print(s); print(typeof gen(1));
