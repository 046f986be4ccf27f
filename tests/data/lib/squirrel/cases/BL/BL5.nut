print(castf2i(1.0)); print(casti2f(1065353216)); print(swap4(0x01020304)); print(swap2(0x0102));
