print("Hello".slice(1, 3)); print("Hello".slice(-3)); print("Hello".slice(1, -1));
print("Hello".find("l")); print("Hello".find("l", 3)); print("Hello".find("z") == null); print("abc".find(""));
try { "abc".slice(2, 1); } catch (e) print(e);
try { "abc".slice(0, 5); } catch (e) print(e);
