print(callee != null); function outer() { return callee(); } print(outer() == outer);
print(resurrectunreachable() == null);
local a = {}; a.self <- a; a = null; local r = resurrectunreachable(); print(typeof r + " " + r.len());
print(dummy() == null); print(typeof getdelegate());
local old = setroottable(getroottable()); print(old == getroottable());
try { setroottable(5); } catch (e) print(e);
try { setconsttable(5); } catch (e) print(e);
