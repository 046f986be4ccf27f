local s = ""; foreach (k, v in {a = 1, b = 2, c = 3}) s += k + v; print(s);
