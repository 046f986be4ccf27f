local s = ""; foreach (i, c in "hi") s += i + ":" + c + ";"; print(s);
