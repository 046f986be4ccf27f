local a = "ab", b = "a" + "b"; print(a == b); print({} == {}); print([] == []);
