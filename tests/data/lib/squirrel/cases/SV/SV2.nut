try { throw "seen"; } catch (e) print("caught " + e);
local t = {};
try { t.x = 1; } catch (e) print("caught " + e);
