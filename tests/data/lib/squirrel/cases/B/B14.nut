// getinfos of natives and of compiled scripts
local i = [].sort.getinfos();
print(i.native + " " + i.name + " " + i.paramscheck + " " + i.typecheck.len() + " " + i.typecheck[0] + " " + i.typecheck[1]);
print(print.getinfos().typecheck == null);
print((5).tointeger.getinfos().typecheck[0]);
print("".find.getinfos().typecheck.reduce(@(p, q) p + "," + q));
local c = compilestring("return 1;", "mysrc").getinfos();
print(c.name + " " + c.src + " " + c.parameters.len() + " " + c.parameters[1] + " " + c.varargs + " " + c.defparams.len());
function f(a, b = "x", c = [1]) {} local fi = f.getinfos(); print(fi.defparams[0] + fi.defparams[1].len() + " " + fi.varargs);
