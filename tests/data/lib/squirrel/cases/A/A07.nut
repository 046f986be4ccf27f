local a = [5, 6, 7]; print(a.find(6)); print(a.find(9) == null); print(a.remove(0));
a.insert(1, "x"); print(a[1] + a.len());
