::gx <- 1; local env = {};
local k = function() { gx = 9; return ::gx + " " + env.rawin("gx"); }.bindenv(env); print(k());
local m = function() { try { newglobal = 1; } catch (e) return e; }.bindenv(env); print(m());
local n = function() { return typeof this; }.bindenv({}); print(n());
class W { v = 3; function get() { return v; } }
local wi = W(); local bf = function() { return get() + v; }.bindenv(wi); print(bf());
try { (function() {}).bindenv([]); } catch (e) print(e);
