local b = blob(2); b.resize(10); print(b.len());
try { b[5] = 1; } catch (e) print(e);
b.resize(1); print(b.len());
try { blob(-1); } catch (e) print(e);
try { blob(1).readn('q'); } catch (e) print(e);
try { blob(0).readblob(1); } catch (e) print(e);
