-- Recursive fib(27) through a function: the counterpart of calls_bench's
-- BM_Nvx_Fib27. Prints the seconds the timed part took (os.clock).
local function fib(n)
  if n < 2 then return n else return fib(n - 1) + fib(n - 2) end
end
local start = os.clock()
local r = fib(27)
local seconds = os.clock() - start
assert(r == 196418)
print(seconds)
