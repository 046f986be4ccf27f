local r = regexp("[a-c]+x"); print(r.match("abcx")); print(r.match("adx")); print(regexp(@"[^0-9]+").search("12ab3").begin);
