local s = "abc"; try { s[0] = 65; } catch (e) print(e);
try { "abc".slice("x"); } catch (e) print(e);
