print((3.7).tointeger()); print((-3.7).tointeger()); print((5).tofloat() / 2);
print(typeof (1 + 1.0)); print(true.tointeger() + false.tofloat());
