local c = regexp("(a)|(b)").capture("b");
print(c.len() + " " + c[0].begin + "-" + c[0].end + " " + c[1].begin + "-" + c[1].end + " " + c[2].begin + "-" + c[2].end);
local c2 = regexp(@"(\w)+").capture("abc"); print(c2[0].begin + "-" + c2[0].end + " " + c2[1].begin + "-" + c2[1].end);
local c3 = regexp("(x)(y)?").capture("x"); print(c3.len() + " " + c3[2].begin + "-" + c3[2].end);
print(regexp("abc").subexpcount() + " " + regexp("(a)(b(c))").subexpcount());
print(regexp("a").match("") + " " + (regexp("a*").search("") == null));
foreach (p in ["[a-", "[ab", "a|", "(?a)", "a{1", "a{1,2", "[b-a]", @"[\d-z]", "a**"]) try { regexp(p); print("ok"); } catch (e) print(e);
