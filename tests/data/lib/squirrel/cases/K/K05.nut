enum F { s = "x", f = 1.5, n = -3 }
print(F.s + F.f + F.n);
getconsttable().R <- 11; print(compilestring("return R;")());
