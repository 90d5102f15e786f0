-- s.a = s.a + k for k up to 2e6 on a record of one field: the counterpart
-- of calls_bench's BM_Nvx_FieldUpdate.
local start = os.clock()
local s = {a = 0.0}
for k = 1, 2000000 do s.a = s.a + k end
local seconds = os.clock() - start
assert(s.a == 2000001000000)
print(seconds)
