const A = 5; enum E { a, b = 10, c }
print(A * 2); print(E.a + "," + E.b + "," + E.c);
