function mk() { local n = 0; return function() { n += 1; return n; }; }
local c = mk(); c(); c(); print(c()); print(mk()());
