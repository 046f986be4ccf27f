try { compilestring("x <- 1 /* a\n b */ y <- 2"); print("ok"); } catch (e) print(e);
try { compilestring("x <- 1 // a\n y <- 2"); print("ok"); } catch (e) print(e);
try { compilestring("x <- 1 # a\n y <- 2"); print("ok"); } catch (e) print(e);
