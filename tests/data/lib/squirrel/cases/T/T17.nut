local d = {z = 9}; local o = {k = 1}.setdelegate(d); local c = clone o; c.k = 2;
print(o.k + "," + c.k + "," + c.z);
local o2 = {id = 5}.setdelegate({ _cloned = function(orig) { this.from <- orig.id; } });
local c2 = clone o2; print(c2.from); print(o2.rawin("from"));
