class A { static sv = 1; x = 2; static function sf() { return "sf"; } function m() { return x; } }
print(A.sf() + A().sf() + (A.sv + A().sv) + A.m() + A.x);
A.newf <- function() { return "late"; }; local a = A(); print(a.newf());
A.newf2 <- function() { return "later"; }; print(a.newf2());
try { A.y <- 5; } catch (e) print(e);
try { A.sv <- 9; } catch (e) print(e);
class B extends A { function m() { return "B" + base.m(); } }
print(B().m() + " " + B.sf() + " " + B.sv);
class Pa {} class Ch extends Pa {} local ch = Ch();
try { Pa.q <- 1; } catch (e) print(e);
class Lk {} local l = Lk(); Lk.rawset("v", 2); print(Lk.rawin("v"));
try { Lk.newmember("v2", 2); } catch (e) print(e);
