local a = [1, 2, 3];
a.insert(1.9, "x"); print(a[1]);
try { a.remove(-1); } catch (e) print(e);
print([7].reduce(@(p, q) p + q)); local r = []; r.resize(2, "f"); print(r[1]);
print([1, 2, 3].map(function(x) { return typeof this; })[0]);
print([1, 2, 3, 2].find(2) + " " + [1.0].find(1) + " " + (["1"].find(1) == null));
print(array(1, 2, 3).len()); print([1].slice(1).len());
try { array("x"); } catch (e) print(e);
try { [].resize("x"); } catch (e) print(e);
