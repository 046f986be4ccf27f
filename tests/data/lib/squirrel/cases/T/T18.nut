local a = {}; try { a.setdelegate(a); } catch (e) print(e); print(a.getdelegate() == null);
try { ({}).setdelegate(5); } catch (e) print(e);
