class Cn { v = 0; constructor() { v = 1; } }
print(Cn.instance().v); print((clone Cn()).v);
local Kc = class { a = 1; function f() {} static s = 3; function _tostring() { return ""; } };
local n = 0; foreach (k, v in Kc) n++; print(n);
