function who2() { return this.name; }
print(who2.call({ name = "z" })); print(who2.acall([{ name = "q" }]));
try { (function() { throw "x"; }).pcall(this); print("not caught"); } catch (e) print("caught " + e);
try { who2.acall([]); } catch (e) print(e);
