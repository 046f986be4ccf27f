local s = "a"; s++; print(s); local f = 1.5; f++; print(f);
local i = 5; local j = i++; print(i + "," + j);
local t = {n = 1}; print(++t.n); g2 <- 1; g2--; print(g2);
