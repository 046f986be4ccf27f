class At </ tag = "cls" /> { </ doc = "the m" /> m = 1; n = 2 }
print(At.getattributes(null).tag); print(At.getattributes("m").doc); print(At.getattributes("n") == null);
try { At.getattributes("zz"); } catch (e) print(e);
