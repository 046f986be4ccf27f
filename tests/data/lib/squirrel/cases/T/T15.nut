local mt = {
  _call = function(self, a) { return a * 2; },
  _tostring = function() { return "T" + v; },
  _typeof = function() { return "mine"; },
  _cmp = function(o) { return v <=> o.v; },
  _add = function(o) { return v + o.v; }
};
local a = {v = 1}.setdelegate(mt), b = {v = 2}.setdelegate(mt);
print(a(21)); print(a); print(typeof a); print(type(a)); print(a < b); print(a + b);
