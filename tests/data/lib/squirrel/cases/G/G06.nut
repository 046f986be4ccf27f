print(null || "d"); print(0 && "x"); print("a" && "b"); print(!""); print(!0);
local a = (1, 2); print(a); print(a > 1 ? "big" : "small"); print(true ? false ? 1 : 2 : 3);
