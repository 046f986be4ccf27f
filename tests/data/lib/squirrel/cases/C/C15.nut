class X1 { function who() { return "X1"; } }
class X2 extends X1 {}
function X2::who() { return "X2>" + base.who(); }
print(X2().who());
