function gi(a, b = 2) {}
local i = gi.getinfos();
print(i.name + " " + i.parameters.len() + " " + i.parameters[0] + " " + i.defparams[0] + " " + i.varargs + " " + i.native);
function gv(a, ...) {}
local p = gv.getinfos().parameters; print(p.len() + " " + p[2] + " " + p[3]);
print(print.getinfos().native + " " + print.getinfos().paramscheck + " " + ((@(x) x).getinfos().name == null));
