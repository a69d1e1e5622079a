-- Recursive calls: the naive Fibonacci function; size() (set by the host) may give the argument.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
print("fib " .. fib(size and size() or 32))
