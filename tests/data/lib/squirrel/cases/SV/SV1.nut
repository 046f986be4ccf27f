try { format("%d", 1); } catch (e) print(e);
function later() { return format("%d", 2); }
