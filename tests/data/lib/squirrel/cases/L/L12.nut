local a = [1 2 3]; local t = {x = 1 y = 2};
function add(p, q) { return p + q; }
print(a.len() + t.len() + add(1 2));
print([1, 2,].len()); print({a = 1,}.len());
try { compilestring("f(1,);"); } catch (e) print(e);
