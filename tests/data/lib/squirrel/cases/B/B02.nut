local f = compilestring(@"return getstackinfos(1).src + "":"" + vargv.len();", "buf");
print(f(1, 2)); print(compilestring("return getstackinfos(1).src;")());
