print(7 / 2); print(-7 / 2); print(-7 % 3); print(7.0 / 2); print(7 % 2.5);
print(2147483647 + 1); print(-2147483647 - 2); print(65536 * 65536);
