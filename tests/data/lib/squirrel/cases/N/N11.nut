local s = ""; foreach (v in [0, 0.0, null, false, "", [], 1, "0"]) s += (v ? "T" : "F"); print(s);
