class Q { a = 1 }
try { foreach (k, v in Q()) print(k); } catch (e) print(e);
