% The idioms of bench/numeric_idioms_bench.cpp at the ends of their range
% (BM_<idiom>AtTheEnds) for GNU Octave: the same setup and timed text, small
% sizes repeated in one loop so that per-call cost shows, the largest once;
% prints the best CPU time of three per call.
%
%   OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 octave-cli -q bench/octave/numeric_idioms_ends.m all
%   (or the name of one idiom in place of all)
1;
function run_idiom(name, setup, body, sizes, reps)
  for q = 1:numel(sizes)
    N = sizes(q); R = reps(q);
    eval(setup);
    loop = sprintf("for rr = 1:%d, %s end", R, body);
    best = Inf;
    for r = 1:3
      t0 = cputime; eval(loop); best = min(best, cputime - t0);
    end
    printf("%-28s %9d %12.4f ms\n", name, N, 1000 * best / R);
    fflush(stdout);
  end
end
args = argv();
which = args{1};
NUM = [1e3 1e4 1.6e7]; NR = [1000 100 1];
STR = [1e3 1e4 1e6]; SR = [100 10 1];
SHORT = [1e3 1e4]; SHR = [100 3];
NEST = [1e3 1e4 1e6]; NER = [100 10 1];  % Octave 7.3 crashes freeing the 1e6 nest
numbers = "rand('seed', 1); x = floor(rand(1, N) * 1000); ";
reals = "rand('seed', 1); x = rand(1, N); ";
labels = "c = cell(1, N); for k = 1:N, c{k} = sprintf('k%d', mod(k*7919, N)); end; ";
T = {
 {"IsmemberOfNumbers", numbers, "m = ismember(x, [3 17 400]);", NUM, NR},
 {"IsmemberInHalfTheNumbers", [reals "s = x(1:2:end);"], "m = ismember(x, s);", NUM, NR},
 {"SortOfNumbers", reals, "y = sort(x);", NUM, NR},
 {"SortWithIndices", reals, "[y, i] = sort(x);", NUM, NR},
 {"UniqueOfIntegers", numbers, "u = unique(x);", NUM, NR},
 {"UniqueWithIndices", numbers, "[u, i, j] = unique(x);", NUM, NR},
 {"SetdiffOfNumbers", [reals "s = x(1:3:end);"], "d = setdiff(x, s);", NUM, NR},
 {"SetdiffWithIndex", [reals "s = x(1:3:end);"], "[d, i] = setdiff(x, s);", NUM, NR},
 {"IntersectWithIndices", [reals "s = x(1:3:end);"], "[c, ia, ib] = intersect(x, s);", NUM, NR},
 {"UnionWithIndices", [reals "s = rand(1, floor(N / 3));"], "[u, ia, ib] = union(x, s);", NUM, NR},
 {"CountsOfValues", numbers, "s = sort(x); [u, i] = unique(s, 'first'); h = diff([i(:)' numel(s) + 1]);", NUM, NR},
 {"AnyOfOnes", "x = ones(1, N);", "a = any(x);", NUM, NR},
 {"AllOfZeros", "x = zeros(1, N);", "a = all(x);", NUM, NR},
 {"FindAboveLevel", reals, "f = find(x > 0.7);", NUM, NR},
 {"IsmemberOfStrings", [labels "u = unique(c);"], "m = ismember(c, u(1:10));", STR, SR},
 {"MaxWithIndex", reals, "[m, i] = max(x);", NUM, NR},
 {"Cumsum", reals, "y = cumsum(x);", NUM, NR},
 {"FilterOfOrderFour", [reals "b = [0.1 0.2 0.3 0.2 0.1]; a = [1 -0.5 0.2 -0.1 0.05];"], "y = filter(b, a, x);", NUM, NR},
 {"ConvOfTwoVectors", [reals "y = rand(1, N);"], "z = conv(x, y);", SHORT, SHR},
 {"ConvWithAShortKernel", [reals "y = rand(1, 100);"], "z = conv(x, y);", NUM, NR},
 {"RandomCellReads", "c = num2cell(1:N); rand('seed', 1); [~, p] = sort(rand(1, N));", "s = 0; for k = 1:N, s = s + c{p(k)}; end", STR, SR},
 {"NestedCells", "", "c = {}; for k = 1:N, c = {c}; end", NEST, NER},
};
for t = 1:numel(T)
  e = T{t};
  if strcmp(which, "all") || strcmp(which, e{1})
    run_idiom(e{1}, e{2}, e{3}, e{4}, e{5});
  end
end
