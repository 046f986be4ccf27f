print(1.); print(1..2); print(1.2.3); print(1e3); print(2.5e-1);
