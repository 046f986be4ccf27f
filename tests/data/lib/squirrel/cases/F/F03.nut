function one(a) { return a; }
try { one(); } catch (e) print(e);
try { one(1, 2); } catch (e) print(e);
try { local f = 5; f(); } catch (e) print(e);
try { nofunc(1); } catch (e) print(e);
