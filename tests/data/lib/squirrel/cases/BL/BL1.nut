local b = blob(4); print(b.len()); b[0] = 65; b[1] = 300; print(b[0] + "," + b[1]); print(typeof b + "," + type(b));
