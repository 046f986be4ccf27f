function d(a, b = 10) { return a + b; } print(d(1)); print(d(1, 2));
