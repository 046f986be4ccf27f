local o = {x = 1}.setdelegate({ _delslot = function(k) { return "kept"; } });
print(delete o.x); print(o.x);
