local o1 = 1, o2 = "two";
local f = function(p) {
  local q = o2 + o1;
  throw "e";
};
f(9);
