try { [1, "a"].sort(); } catch (e) print(e);
try { [2, 1].sort(@(x, y) x > y); } catch (e) print(e);
