-- Collatz lengths for 1..300000 with the remainder of a division by 2 in a
-- while loop: the counterpart of calls_bench's BM_Nvx_Collatz.
local start = os.clock()
local total = 0
for k = 1, 300000 do
  local n, c = k, 0
  while n ~= 1 do
    if n % 2 == 0 then n = n / 2 else n = 3 * n + 1 end
    c = c + 1
  end
  total = total + c
end
local seconds = os.clock() - start
assert(total == 35669725)
print(seconds)
