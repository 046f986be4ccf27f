function s(p, t) { local m = regexp(p).search(t); return m == null ? "null" : m.begin + "-" + m.end; }
print(s("cat|dog", "hotdog")); print(s("a{2,3}", "caaaab")); print(s("a{2}", "ca")); print(s("colou?r", "my color"));
print(s("(?:ab)+", "xababab")); print(s("a*", "bbb")); print(s("^abc$", "abc")); print(s("x$", "xyx"));
print(s("(a|b)*c", "ababc")); print(s("a+?", "aaa")); print(s(@"\.", "a.b")); print(s("[.]", "a.b")); print(s(@"\d{3}", "12345"));
print(s("[a-z]+@[a-z]+", "mail me@host now")); print(s(@"\s+", "a \t b"));
