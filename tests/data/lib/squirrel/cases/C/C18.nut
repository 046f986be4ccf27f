class B1 { function _inherited(a) { throw "inh err"; } }
class D1 extends B1 { x = 1 }
print("created " + D1().x);
class B2 { function _inherited(a) { ::got <- (a == null ? "null" : a.tag); } }
class D2 extends B2 </ tag = "t" /> {}
print(::got);
class D3 extends D2 {}
print(::got + " " + (D3.getattributes(null) == null));
class NM { function _newmember(k, v, a, s) { ::nm <- k + ":" + s; rawnewmember(k, v, a, s); } }
class NM2 extends NM { static q = 1; }
print(::nm + " " + NM2.q);
NM2.newmember("zz", 5, null, false); print(::nm + " " + NM2.zz);
NM2.late <- 3; print(::nm + " " + NM2.late);
