class M { function _tostring() { return "m"; } function f() {} }
print("_tostring" in M); print("f" in M);
try { M()._tostring(); } catch (e) print(e);
