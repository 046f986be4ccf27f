local t = {}; t.rawset("k", 1); print(t.rawget("k")); print(t.rawdelete("k")); print(t.rawdelete("k") == null);
try { t.rawget("k"); } catch (e) print(e);
try { t[null] <- 1; } catch (e) print(e);
