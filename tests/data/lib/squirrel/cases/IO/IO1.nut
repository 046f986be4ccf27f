print(typeof stdout);
local f = file("sq_conf_tmp.bin", "wb"); f.writen(7, 'i'); f.close();
local g = file("sq_conf_tmp.bin", "rb"); print(g.len()); print(g.readn('i')); print(g.eos()); g.close();
