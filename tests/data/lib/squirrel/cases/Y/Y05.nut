local co = newthread(function(a) { local b = suspend(a + 1); return b * 2; });
print(co.getstatus()); print(co.call(1)); print(co.getstatus()); print(co.wakeup(5)); print(co.getstatus());
print(newthread(function() { return this == getroottable(); }).call());
