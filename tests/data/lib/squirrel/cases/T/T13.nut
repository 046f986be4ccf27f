local o = {}.setdelegate({ _newslot = function(k, v) { rawset(k, v * 2); } });
o.n <- 4; print(o.n);
