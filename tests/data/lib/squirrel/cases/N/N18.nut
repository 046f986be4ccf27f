local m = -2147483648; print(-m); print(m - 1); print(m * -1); print(abs(m));
print(1 << 32); print(1 << 33); print(1 << -1); print(-1 >> 40); print(0x80000000 >>> 31);
print(100000 * 100000); local x = 2147483647; x++; print(x);
