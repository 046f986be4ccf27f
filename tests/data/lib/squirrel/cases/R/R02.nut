local r = regexp("a.*b"); local m = r.search("axbyb");
print(m.begin + "," + m.end); print(r.match("ab")); print(r.match("axb"));
