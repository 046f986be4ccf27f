local s = ""; foreach (k, v in date(0, 'u')) s += k + ","; print(s);
