-- 1e6 calls of a function of four arguments: the counterpart of
-- calls_bench's BM_Nvx_CallFourArguments.
local function f(a, b, c, d) return a + b + c + d end
local start = os.clock()
local s = 0.0
for k = 1, 1000000 do s = s + f(k, 1, 2, 3) end
local seconds = os.clock() - start
assert(s == 500000500000 + 6000000)
print(seconds)
