local function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
try { print(fact(3)); } catch (e) print(e);
local fib; fib = function(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }; print(fib(10));
