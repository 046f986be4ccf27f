print(@"a\tb"); print(@"say ""hi"""); print(@"x\n".len());
