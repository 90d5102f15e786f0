-- A while loop counting to 2e6 with a running sum: the counterpart of
-- calls_bench's BM_Nvx_WhileLoop.
local start = os.clock()
local k, s = 0, 0.0
while k < 2000000 do
  k = k + 1
  s = s + k
end
local seconds = os.clock() - start
assert(s == 2000001000000)
print(seconds)
