print(format("[%s][%5s][%-3s][%.2s]", "ab", "ab", "ab", "abc"));
print(format("%d%% of %d", 99.9, 7));
