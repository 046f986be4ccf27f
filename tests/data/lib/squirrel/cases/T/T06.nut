local s = "";
foreach (k, v in {x = 1, y = 2, z = 3}) s += k;
s += "/";
foreach (k, v in {a = 1, b = 2, c = 3, d = 4}) s += k;
print(s);
