// array delegate edges
local a = [1, 2, 3];
print(a.top() + " " + a.pop() + " " + a.len()); print(a.append(9) == null); print(a.insert(0, 0) == null);
print(a.reduce(@(p, q) p + "," + q)); print(a.remove(3) + " " + a.len()); a.reverse(); print(a.reduce(@(p, q) p + "," + q));
a.resize(4, "z"); print(a[3]); a.resize(1); print(a.len()); print(a.find(null) == null);
local n = [null, 2]; print(n.find(null)); print([1.5, 2].find(1.5)); print([{}].find({}) == null);
print([3, 2, 1].map(@(x) x).sort() == null); local e = []; e.sort(); print(e.len());
try { [1].insert(-1, 0); } catch (x) print(x);
try { [].remove(0); } catch (x) print(x);
