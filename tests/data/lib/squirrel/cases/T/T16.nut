local mm = {_tostring = function() { return "deep"; }};
local t = {}.setdelegate({}.setdelegate(mm));
print(("" + t).slice(0, 7));
