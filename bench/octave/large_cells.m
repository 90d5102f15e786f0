% Large cells side by side with bench/large_cells_bench.cpp: a loop of reads
% at random positions of a cell of n numbers, and a cell nested in itself
% n levels deep. Run as OMP_NUM_THREADS=1 octave-cli -q large_cells.m
for n = [150000 600000 2400000]
  rand('seed', 9); c = num2cell(1:n); [~, p] = sort(rand(1, n));
  t = cputime; s = 0; for k = 1:n, s = s + c{p(k)}; end
  printf('random cell reads %8d: %8.3f s\n', n, cputime - t);
end
for n = [16000 200000]
  t = cputime; c = {}; for k = 1:n, c = {c}; end
  printf('nested cells %8d: %8.3f s\n', n, cputime - t);
end
