local depth = 0;
function r1() { depth++; return r1.pcall(this); }
try { r1(); } catch (e) print(e + " " + depth);
depth = 0;
function r2(x) { depth++; return [x].map(r2)[0]; }
try { r2(0); } catch (e) print(e + " " + depth);
depth = 0;
local mt = { _get = function(k) { depth++; return {}.setdelegate(mt)[k]; } };
try { local t = {}.setdelegate(mt); t.zz; } catch (e) print(e + " " + depth);
depth = 0;
class T { function _tostring() { depth++; return "" + T(); } }
try { print("" + T()); } catch (e) print(e + " " + depth);
