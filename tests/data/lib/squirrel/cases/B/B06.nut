// assert fails on every false value
foreach (x in [0, false, null, 0.0]) try { assert(x); print("passed"); } catch (e) print(e);
assert(""); assert([]); assert(-0.5); print("ok");
try { assert(); } catch (e) print(e);
