local a = [1]; local n = 0; foreach (v in a) { n++; if (n < 3) a.push(v); } print(n);
