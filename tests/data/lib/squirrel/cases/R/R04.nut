local c = regexp("((a)b)(c)").capture("abc");
print(c[1].end + " " + c[2].end + " " + c[3].begin + "-" + c[3].end);
