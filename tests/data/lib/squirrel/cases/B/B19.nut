// print honours _tostring and propagates its errors
class T { function _tostring() { return "tee"; } }
print(T());
class Bad { function _tostring() { throw "bad tostring"; } }
try { print(Bad()); } catch (e) print(e);
class NotText { function _tostring() { return 5; } }
print(("" + NotText()).slice(0, 12));
try { print(1, 2); } catch (e) print(e);
