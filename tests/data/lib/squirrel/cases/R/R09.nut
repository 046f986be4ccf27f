function s(p, t) { local m = regexp(p).search(t); return m == null ? "null" : m.begin + "-" + m.end; }
print(s(@"o\b", "foo bar")); print(s(@"\bbar", "foo bar")); print(s(@"\bfoo", "foo bar")); print(s(@"r\b", "foo bar"));
print(s(@"\Bo", "foo")); print(s(@"\bfoo\b", "a foo b"));
