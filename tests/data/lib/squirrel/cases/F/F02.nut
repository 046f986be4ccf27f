local n = 1; function f(x = n) { return x; } n = 2; print(f());
try { function g(a, b = a) { return b; } print("created"); } catch (e) print(e);
