local nan = 0.0 / 0.0; print(nan); print(-nan); print(nan ? "T" : "F"); print(nan <=> 1.0); print(1.0 <=> nan);
