// Recursive calls: fib(30), four times over. A global function, as a
// `local function` cannot call itself by name.
function fib(n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}
local sum = 0;
for (local r = 0; r < 4; r++) sum += fib(30);
print("checksum " + sum + "\n");
