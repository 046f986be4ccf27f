class H { a = []; n = 0 }
local h1 = H(), h2 = H(); h1.a.push(1); h1.n = 5;
print(h2.a.len() + "," + h2.n);
class S { static count = 10; function get() { return count; } }
local s = S(); print(s.get() + "," + S.count + "," + s.count);
try { s.count = 1; } catch (e) print(e);
