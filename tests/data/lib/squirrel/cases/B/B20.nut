// error handler and debug hook arguments
seterrorhandler(5); print("ignored");
seterrorhandler(function(e) { print("h:" + e); });
try { (function() { throw "x"; }).call(this); } catch (e) print("c:" + e);
seterrorhandler(null);
try { (function() { throw "y"; }).call(this); } catch (e) print("c:" + e);
local log = []; setdebughook(function(e, s, l, n) { log.push(e); }); setdebughook(null); print(log.len());
enabledebuginfo(true); local f = compilestring("local a = 1;\nlocal b = 2;\n", "dbg"); enabledebuginfo(false);
local lines = []; setdebughook(function(e, s, l, n) { if (e == 'l' && s == "dbg") lines.push(l); }); f(); setdebughook(null);
print(lines.len() >= 2);
