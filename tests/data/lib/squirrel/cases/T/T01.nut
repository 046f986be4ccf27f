local t = {}; t.x <- 1; t.x = 2; print(t.x);
try { t.y = 1; } catch (e) print(e);
try { print({}.nokey); } catch (e) print(e);
try { print(nosuchglobal); } catch (e) print(e);
try { local n = null; print(n.x); } catch (e) print(e);
