print(1 << 2 + 1); print(-"abc".len()); print(typeof 1 + 2);
