print(1e39); print(-1e39); print(-0.0); print(123456789.0); print(3.0e-45); print(1e-46);
print((2147483647 + 0.0).tointeger()); print((1e10).tointeger()); print((-1e10).tointeger());
print(1e39 > 1e38); print(0.0 <=> -0.0); print(-0.0 <=> 0.0); print(0 == -0.0);
