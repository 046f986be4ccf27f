function gen(n) { for (local i = 0; i < n; i++) yield i * 10; return 99; }
local g = gen(1);
print(g.getstatus()); print(resume g); print(resume g); print(g.getstatus());
try { resume g; } catch (e) print(e);
