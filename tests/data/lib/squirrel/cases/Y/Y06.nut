try { newthread(function() {}).wakeup(); } catch (e) print(e);
local t = newthread(function() { [1].map(function(x) { suspend(x); }); });
try { t.call(); } catch (e) print(e);
local u = newthread(function() { throw "in thread"; });
try { u.call(); } catch (e) print(e); print(u.getstatus());
