// root and constant tables
local old = getconsttable(); local prev = setconsttable({K = 5}); print(prev == old);
print(compilestring("return K;")());
setconsttable(old);
print(getroottable() == this);
local r = getroottable(); print(setroottable(null) == r); print(setroottable(r) == null); print(::getroottable() == r);
