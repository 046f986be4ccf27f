print("abc"[2]); print("abc"[1.7]);
try { print("abc"[3]); } catch (e) print(e);
try { print("abc"["x"]); } catch (e) print(e);
local o = ""; foreach (c in "\x80\xff\x7f") o += c + ","; print(o);
print("abcdef".find("cd", -1) == null); print("abcabc".find("c", 3)); print("abc".find("c", 3) == null);
print("HeLLo 123".toupper()); print((-1 in "abc") + " " + (-3 in "abc") + " " + (3 in "abc"));
