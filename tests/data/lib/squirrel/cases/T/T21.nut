function keys(t) { local s = ""; foreach (k, v in t) s += k + ","; return s; }
print(keys({a = 1, b = 2, c = 3, d = 4, e = 5}));
print(keys({one = 1, two = 2, three = 3}));
local t = {}; foreach (k in ["a", "b", "c", "d", "e", "f", "g", "h", "i"]) t[k] <- 1; print(keys(t));
local u = {a = 1, b = 2, c = 3}; delete u.a; u.d <- 4; print(keys(u));
local w = {}; for (local i = 0; i < 10; i++) w[i] <- i; print(keys(w));
local x = {}; for (local i = 10; i > 0; i--) x[i * 3] <- i; print(keys(x));
local y = {}; y[1] <- 1; y["1"] <- 2; y[1.5] <- 3; y[true] <- 4; print(keys(y));
print(keys(clone {p = 1, q = 2, r = 3, s = 4}));
local z = {a = 1, b = 2, c = 3, d = 4, e = 5, f = 6}; foreach (k in ["a", "b", "c", "d"]) delete z[k]; print(keys(z));
print(keys({x = 1, y = 2, z = 3, w = 4, v = 5, u = 6, s = 7, r = 8}));
print(keys({[-1] = "m", [0] = "z", [100] = "h"}));
local c = {a = 1, b = 2, c = 3, d = 4, e = 5}; c.clear(); c.x <- 1; c.y <- 2; print(keys(c));
local s = {}; s["\xc3\xa9"] <- 1; s["ab"] <- 2; s["zz"] <- 3; print(keys(s).len());
print(keys({longername = 1, anotherlongkey = 2, k = 3}));
