local n = 0; [5, 3, 9].sort(function(x, y) { n++; return x <=> y; }); print(n);
