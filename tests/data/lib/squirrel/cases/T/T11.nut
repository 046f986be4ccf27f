local d = {v = 1}; local o = {}.setdelegate(d); o.v = 5; print(d.v); print(o.rawin("v"));
