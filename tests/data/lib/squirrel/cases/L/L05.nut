print("\x41\x42" + "\x41g" + "\x0043"); print("a\tb".len()); print("\"q\"");
