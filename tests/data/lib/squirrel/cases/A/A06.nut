local a = [1, 2, 3, 4];
print(a.map(@(x) x * 2).reduce(@(p, c) p + c));
print(a.filter(@(i, v) v % 2 == 0).len());
a.apply(@(x) x + 1); print(a[0]);
print([].reduce(@(p, c) p + c) == null);
