print(format("[%d][%5d][%-5d][%05d]", 42, 42, 42, 42));
print(format("%x %X %o %c %u", 255, 255, 8, 65, -1));
