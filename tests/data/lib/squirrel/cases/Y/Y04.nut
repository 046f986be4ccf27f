try { resume 5; } catch (e) print(e);
function bad() { yield 1; throw "oops"; }
local b = bad(); resume b;
try { resume b; } catch (e) print(e);
print(b.getstatus());
