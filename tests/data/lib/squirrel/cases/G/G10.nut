local one = 1; local v = 2;
switch (v) { case one: print("match"); break; default: print("none"); }
print(one);
