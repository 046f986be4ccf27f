local t = {}; local w = t.weakref();
print(typeof w); print(w.ref() == t); print(typeof (5).weakref()); print(t.weakref() == w);
local a = [1]; local c = { r = a.weakref() }; print(typeof c.r);
local arr = [a.weakref()]; print(typeof arr[0]);
