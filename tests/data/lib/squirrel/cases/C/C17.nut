class P { constructor(a) { this.a = a; } a = null }
class Q extends P {}
print(Q(5).a);
try { Q(); } catch (e) print(e);
class R { function f() { return base == null; } } print(R().f());
class S extends P { constructor() { base.constructor(1); } } print(S().a);
class Cn { constructor() { return 5; } } print(typeof Cn());
class U { function _typeof() { return "UU"; } } class U2 extends U {} print(typeof U2());
class St { static s = [1]; } St().s.push(2); print(St.s.len());
try { St().s = 5; } catch (e) print(e);
class Sm { function _set(k, v) { print("set " + k); } static q = 1; } Sm().q = 2;
class Dd { x = 1; function _delslot(k) { return "del " + k; } } print(delete Dd().x);
print(typeof P.instance());
