function f() { undefinedglobal = 1; }
try { f(); } catch (e) print(e);
::g1 <- 3; print(g1);
