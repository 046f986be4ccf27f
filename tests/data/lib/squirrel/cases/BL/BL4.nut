local b = blob(0); print(b.eos()); b.writen(1, 'b'); b.writen(2, 'b'); print(b.len());
local s = 0; foreach (i, v in b) s += v; print(s); print(b.seek(10));
local a = blob(2); a[0] = 7; local c = clone a; c[0] = 9; print(a[0] + "," + c[0]);
local d = blob(); print(d.writeblob(a)); d.seek(0); local r = d.readblob(5); print(r.len() + "," + r[0]);
