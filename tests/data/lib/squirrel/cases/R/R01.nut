local r = regexp(@"\d+"); local m = r.search("ab123c");
print(m.begin + "," + m.end); print(r.match("123")); print(r.match("123a")); print(typeof r); print(r.subexpcount());
