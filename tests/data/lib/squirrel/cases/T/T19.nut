local j = {"id": 1, "name": "x"}; print(j.id + j.name);
print(1 in [5, 6]); print(2 in [5, 6]); print(0 in "a"); print("len" in []); print("x" in 5);
