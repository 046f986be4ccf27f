print(7 % 0);
local a = 9; print(a % 0);
print("ab" % 2);
local t = {v = 5}; try { t.v %= 0; } catch (e) print(e);
