-- x(i) = x(i-1) + 1 for i up to 3e6 over a preallocated array: the
-- counterpart of calls_bench's BM_Nvx_ElementLoop (preallocation untimed).
local n = 3000000
local x = {}
for i = 1, n do x[i] = 0.0 end
local start = os.clock()
for i = 2, n do x[i] = x[i - 1] + 1 end
local seconds = os.clock() - start
assert(x[n] == n - 1)
print(seconds)
