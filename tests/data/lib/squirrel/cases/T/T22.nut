try { [1, 2][5] <- 3; } catch (e) print(e);
try { (5).x <- 1; } catch (e) print(e);
try { "s".x <- 1; } catch (e) print(e);
try { local n = null; n.x <- 1; } catch (e) print(e);
try { local n = null; n.x = 1; } catch (e) print(e);
try { (5).x = 1; } catch (e) print(e);
try { local a = [1]; a[null] = 2; } catch (e) print(e);
try { local a = [1]; a[true] = 2; } catch (e) print(e);
x <- 1; x = 2; print(x);
