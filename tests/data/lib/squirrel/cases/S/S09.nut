print("MiXeD".tolower() + "MiXeD".toupper() + "abc".len());
print((65).tochar() + (66.7).tochar()); print((256).tochar().len());
