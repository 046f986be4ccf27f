print(0.1 + 0.2 == 0.3); print(16777217 + 0.0); print(16777217 + 0.0 == 16777216.0); print(1.0 / 3);
print(0.0 == -0.0); local nan = 0.0 / 0.0; print(nan == nan);
