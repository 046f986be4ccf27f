// the weakref delegate
local t = {}; local w = t.weakref();
print(w.ref() == t); print(type(w.weakref())); print(w.tostring().slice(0, 11));
print(w.ref().len());
