-- s = s + i*i for i up to 2e6: the counterpart of calls_bench's
-- BM_Nvx_ScalarLoop.
local start = os.clock()
local s = 0.0
for i = 1, 2000000 do s = s + i * i end
local seconds = os.clock() - start
assert(s > 0)
print(seconds)
