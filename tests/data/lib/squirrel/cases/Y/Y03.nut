function g2() { print("start"); yield; }
local x = g2(); print("created"); print(resume x == null);
