function count(n) { if (n == 0) return "done"; return count(n - 1); }
function depth(n) { return n == 0 ? 0 : 1 + depth(n - 1); }
print(count(100000)); print(depth(5000));
