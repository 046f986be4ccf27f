function d1(a, b = []) { b.push(a); return b.len(); }
print(d1(1)); print(d1(2)); print(d1(3, []));
local base_v = 10; function d2(x = base_v * 2) { return x; } base_v = 99; print(d2());
function d3(a, b = 1, c = 2) { return a + b + c; }
print(d3(0) + " " + d3(0, 5) + " " + d3(0, 5, 6) + " " + d3.getinfos().defparams.len());
try { d3(); } catch (e) print(e);
try { d3(1, 2, 3, 4); } catch (e) print(e);
v <- "g"; function d4(p = v) { return p; } v = "h"; print(d4());
local tt = { v = "tv", mkf = function() { return function(q = v) { return q; }; } }; print(tt.mkf()());
