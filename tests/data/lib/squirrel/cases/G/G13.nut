local ns = {};
class ns.K { v = 1 }
NS <- {};
function NS::f() { return "f"; }
print(ns.K().v + NS.f());
try { function ns::g() {} print("ok"); } catch (e) print(e);
