g <- 1; const g = 2; print(g + "," + ::g);
const L = 1; local L = 2; print(L);
