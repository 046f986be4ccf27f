class E {}
local e = E(1, 2, 3);
try { e.z <- 1; } catch (e1) print(e1);
try { e.q = 2; } catch (e2) print(e2);
try { delete e.q; } catch (e3) print(e3);
class F { constructor(a) {} }
try { F(); } catch (e4) print(e4);
