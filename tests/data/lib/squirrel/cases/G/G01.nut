try { compilestring("local a = 1 local b = 2"); } catch (e) print(e);
