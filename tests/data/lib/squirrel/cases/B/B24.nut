// a chain of threads, each calling or waking the next, ends in an error instead of overflowing the host's stack
local depth = 0;
function f() { depth++; return newthread(f).call(); }
try { f(); } catch (e) print(e); print(depth > 10);
function g() { local t = newthread(function() { suspend(1); return g(); }); t.call(); return t.wakeup(); }
try { g(); } catch (e) print(e);
function h(n) { return [n].map(@(x) newthread(h).call(x))[0]; }
try { h(0); } catch (e) print(e);
