// thread calls, states and errors
local t = newthread(function(x) { return x * 2; });
print(t.getstatus()); print(t.call(21)); print(t.call(5)); print(t.getstatus());
::self <- newthread(function() { try { ::self.wakeup(); } catch (e) return e; });
print(::self.call());
try { t.call.call(5); } catch (e) print(e);
print(t.getstackinfos(0) == null);
local s = newthread(function() { local r = suspend(); return r; });
print(s.call() == getroottable()); print(s.getstatus()); print(s.wakeup() == null); print(s.getstatus());
local u = newthread(function() { throw "boom"; });
try { u.call(); } catch (e) print(e); print(u.getstatus()); try { u.call(); } catch (e) print(e);
