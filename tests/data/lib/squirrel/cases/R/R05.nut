print(regexp("o").search("foo", 2).begin); print(regexp("^b").search("ab", 1) != null); print(regexp("^b").match("b"));
