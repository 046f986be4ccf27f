local th = newthread(function(a, b) { local x = suspend(a + b); local y = suspend(x * 2); return "end " + y; });
print(th.call(1, 2)); print(th.wakeup(10)); print(th.wakeup("z")); print(th.getstatus());
::th2 <- newthread(function() { return ::th2.getstatus(); }); print(::th2.call());
local th4 = newthread(function() { return suspend(1) + suspend(2); });
print(th4.call() + th4.wakeup(10) + th4.wakeup(20));
local th6 = newthread(function() { local inner = newthread(function() { suspend("in"); return "done"; }); local r = inner.call(); suspend(r); return inner.wakeup(); });
print(th6.call()); print(th6.wakeup());
local th3 = newthread(function() { local q = 5; suspend(); }); th3.call();
local i0 = th3.getstackinfos(0); print(i0.func + " " + i0.line + " " + i0.locals.q + " " + (th3.getstackinfos(1) == null));
