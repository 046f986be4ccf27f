print(16777217 == 16777216.0); print(format("%.1f", 16777217 + 1.0)); print(16777217 > 16777216.0);
print(format("%.1f", 16777217 + 0.0)); print(format("%.1f", (16777217).tofloat())); print(16777217 + 0.0 == 16777216.0);
local a = [16777217, 16777216.0]; a.sort(); print(typeof a[0]);
