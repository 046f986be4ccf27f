local proto = {greet = function() { return "hi " + name; }};
local o = {name = "bob"}.setdelegate(proto);
print(o.greet()); print("greet" in o); print(o.rawin("greet"));
