print("12abc".tointeger()); print(" 7".tointeger()); print("3.9".tointeger());
print("1e3".tointeger()); print("0x1A".tointeger()); print("2.5".tofloat() * 2);
try { "abc".tointeger(); } catch (e) print(e);
