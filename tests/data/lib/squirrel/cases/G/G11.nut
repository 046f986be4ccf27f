local s = "";
foreach (x in [1, 2, 3]) { switch (x) { case 2: continue; } s += x; }
print(s);
