// A script writes a compiled closure, damages two bytes of its instructions and runs it:
// the VM executes the bad operands unchecked (ASan: SEGV in SQVM::Execute).
local src = "local t = {a = 1, b = [1, 2.5, \"x\"]}; function f(x, y = 3) { foreach (k, v in t) x += k.len(); return x * y; } class A extends (class {}) { z = 1; function m() { return base; } } print(f(1) + \"\\n\");";
local path = "/tmp/rev_sq_damaged.cnut";
writeclosuretofile(path, compilestring(src));
local f = file(path, "rb"); local b = f.readblob(f.len()); f.close();
b[448] = 0xff; b[502] = 0x7f;
local g = file(path, "wb"); g.writeblob(b); g.close();
try { dofile(path); } catch (e) print("caught " + e + "\n");
print("survived\n");
