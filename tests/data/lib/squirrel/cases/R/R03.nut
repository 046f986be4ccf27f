local r = regexp(@"(\w+)=(\d+)");
local c = r.capture("key=42");
print(c.len()); print(c[0].begin + "-" + c[0].end + " " + c[1].begin + "-" + c[1].end + " " + c[2].begin + "-" + c[2].end);
print(r.capture("???") == null);
