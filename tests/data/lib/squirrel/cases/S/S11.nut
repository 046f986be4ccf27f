class C {} function g() { yield 1; }
local keep = [[], {}, print, function() {}, C, C(), g(), newthread(function() {}), blob(1), regexp("a"), stdout];
local r = regexp(@"^\(([a-z]+) : 0x0x[0-9a-f]+\)$");
function form(v) { local s = "" + v; local c = r.capture(s); return c == null ? s : s.slice(c[1].begin, c[1].end); }
foreach (v in keep) print(form(v));
local w = keep[0].weakref(); print(form(w)); print(form(keep.weakref().ref()));
print("" + null); print(null); print(true); print(1.5);
