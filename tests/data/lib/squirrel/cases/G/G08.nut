local s = ""; local i = 0;
while (true) { i++; if (i == 2) continue; if (i > 4) break; s += i; }
do { s += "d"; } while (false)
print(s);
local r = "";
for (local i = 0, j = 10; i < 3; i++, j--) r += i + ":" + j + ";";
print(r);
