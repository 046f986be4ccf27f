function f() { const K = 3; }
print(K);
if (false) { const Z = 4; }
print(Z);
