// the number delegate
print((65).tochar() + (true).tointeger() + (false).tofloat() + (2.9).tointeger() + (-2.9).tointeger());
print(typeof (1.5).weakref() + typeof true.weakref() + typeof (3).tofloat() + typeof (3.5).tointeger());
print(true.tostring() + (0.5).tostring() + (7).tostring() + (1e6).tostring());
print((-1).tochar() == "\xff"); print((321).tochar());
try { (1).tointeger(2); } catch (e) print(e);
