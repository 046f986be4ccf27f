seterrorhandler(function(e) { print("handler: " + e); });
local f = function() { throw "x"; };
try { throw "direct"; } catch (e) print("c " + e);
try { f.call(this); } catch (e) print("c2 " + e);
try { f.pcall(this); } catch (e) print("c3 " + e);
try { f.acall([this]); } catch (e) print("c4 " + e);
try { f.pacall([this]); } catch (e) print("c5 " + e);
try { [1].map(@(v) f()); } catch (e) print("c6 " + e);
