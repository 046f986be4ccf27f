function v(a, ...) { return a + ":" + vargv.len() + ":" + (vargv.len() ? vargv[0] : "-"); }
print(v(1)); print(v(1, "x", 3));
