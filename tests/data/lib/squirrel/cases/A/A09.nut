print([1, 2, 3].slice(-2)[0]);
local a = array(2, 7); a.resize(3); print(a[1] + "," + (a[2] == null)); a.resize(1); print(a.len());
