print("a" + 1 + 2); print(1 + 2 + "a"); print("v=" + true); print("f" + 2.0);
