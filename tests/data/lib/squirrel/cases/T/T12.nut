local o = {}.setdelegate({ _get = function(k) { if (k == "a") return 1; throw null; } });
print(o.a);
try { print(o.b); } catch (e) print(e);
local log = [];
local p = {}.setdelegate({ _set = function(k, v) { log.push(k + "=" + v); } });
p.q = 3; print(log[0]); print(p.rawin("q"));
