local t = {}; t[3] <- "c"; t[1] <- "a"; t[2] <- "b";
local s = ""; foreach (k, v in t) s += k + v; print(s);
