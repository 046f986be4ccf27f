try { print(1 & 3 == 3); } catch (e) print(e);
