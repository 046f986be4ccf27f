class I {}
print({} instanceof I);
try { print(I() instanceof {}); } catch (e) print(e);
try { local Bad = class extends {} {}; } catch (e) print(e);
