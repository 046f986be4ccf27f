class K { a = 1 }
K.b <- 2;
local k = K();
try { K.c <- 3; } catch (e) print(e);
K.m <- function() { return a + b; };
print(k.m());
try { K.a = 5; } catch (e) print(e);
