function r(n) { return r.call(this, n + 1); }
try { r(0); } catch (e) print(e);
