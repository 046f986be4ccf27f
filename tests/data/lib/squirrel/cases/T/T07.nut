local t = {}; t[1] <- "i"; t[1.0] <- "f"; print(t.len()); print(t[1] + t[1.0]);
