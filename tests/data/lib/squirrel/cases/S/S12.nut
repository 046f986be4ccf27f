print("2147483648".tointeger()); print("-2147483649".tointeger()); print("  12  ".tointeger()); print("-0x10".tointeger());
print("+5".tointeger()); print("1.5e1".tointeger()); print("3 apples".tointeger()); print(" 2.5".tofloat());
print("1,5".tofloat()); print(".5".tofloat()); print("0x1A".tofloat()); print("1e400".tofloat()); print("12e".tointeger());
foreach (s in ["", "inf", "nan", "x1", "e5"]) try { s.tointeger(); } catch (e) print(e);
