local s = "a\0b"; print(s.len()); print(s == "a\0c"); print(s < "a\0c"); print(s[2]);
print(format("%s", s).len()); print(format("a\0b%d", 1).len());
