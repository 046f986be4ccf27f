writeclosuretofile("sq_conf_tmp.cnut", compilestring("return 40 + 2;"));
print(dofile("sq_conf_tmp.cnut"));
local x = 1;
try { writeclosuretofile("sq_conf_tmp2.cnut", function() { return x; }); } catch (e) print(e);
