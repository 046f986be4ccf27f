print(1.0); print(100000.0); print(1000000.0); print(0.00001); print(2.5); print(0.0001);
