// string delegate edges
print("".find("") == null); print("abc".find("", 2)); print("a\0b".toupper().len()); print("a\0b".find("b") == null);
print("abc".slice(1).len() + " " + "abc".slice(3) + "|" + "abc".slice(0, -3) + "|");
try { "abc".slice(4); } catch (e) print(e);
print(" -12x".tointeger() + " " + "1e".tofloat() + " " + "-".len());
try { " -".tointeger(); } catch (e) print(e);
print("AbC".tolower() + "AbC".toupper() + "".tolower().len());
