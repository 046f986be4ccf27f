const NEG = -5; const NF = -1.5; const S = "str"; print(NEG + " " + NF + " " + S);
const NEG = 7; print(NEG + " " + getconsttable().NEG);
enum Col { red, green = "g", blue, alpha = 2.5, beta }
print(Col.red + " " + Col.green + " " + Col.blue + " " + Col.alpha + " " + Col.beta + " " + typeof getconsttable().Col);
foreach (src in ["const Q = 1; Q = 2;", "enum W { a } W.a = 3;", "const Q2 = -\"s\";", "enum W2 { a = b }", "enum { a }"])
  try { compilestring(src); print("ok"); } catch (e) print(e);
print(compilestring("local NEG = 1; return NEG;")()); print(compilestring("enum E9 { a, a } return E9.a;")());
enum Emp {} print(getconsttable().Emp.len());
