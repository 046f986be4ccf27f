try { compilestring("local class = 1;"); } catch (e) print(e);
__LINE__ <- 5; print(__LINE__);
