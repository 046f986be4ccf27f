-- Recursive calls: fib(30), four times over. A global function, as on the
-- Squirrel side (where a `local function` cannot call itself by name).
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local sum = 0
for r = 0, 3 do sum = sum + fib(30) end
print("checksum " .. sum)
