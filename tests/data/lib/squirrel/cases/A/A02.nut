local a = [3, 1, 2]; a.sort(); print(a[0] + "" + a[1] + a[2]);
a.sort(@(x, y) y <=> x); print(a[0] + "" + a[1] + a[2]);
