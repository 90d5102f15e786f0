% The transform workloads of bench/workloads_bench.cpp for GNU Octave, the
% same names, setup and timed text: each setup runs once, the timed text
% twice, and the second time is printed (as the repeat time there).
%
%   octave-cli bench/octave/fft_workloads.m
1;

function run_workload(name, setup, timed)
  eval(setup);
  eval(timed);
  tic;
  eval(timed);
  printf("%-26s %10.1f ms\n", name, 1000 * toc);
end

w = {
  "fft-2^16-real-x100", "x = rand(1, 2^16);", "for k = 1:100, y = fft(x); end";
  "fft-2^16-complex-x100", "x = complex(rand(1, 2^16), rand(1, 2^16));", "for k = 1:100, y = fft(x); end";
  "fft-2^20-real", "x = rand(1, 2^20);", "y = fft(x);";
  "fft-2^20-complex", "x = complex(rand(1, 2^20), rand(1, 2^20));", "y = fft(x);";
  "fft-3^12-real", "x = rand(1, 3^12);", "y = fft(x);";
  "fft-3^12-complex", "x = complex(rand(1, 3^12), rand(1, 3^12));", "y = fft(x);";
  "fft-30030-real-x100", "x = rand(1, 30030);", "for k = 1:100, y = fft(x); end";
  "fft-30030-complex-x100", "x = complex(rand(1, 30030), rand(1, 30030));", "for k = 1:100, y = fft(x); end";
  "fft-65537-real-x10", "x = rand(1, 65537);", "for k = 1:10, y = fft(x); end";
  "fft-65537-complex-x10", "x = complex(rand(1, 65537), rand(1, 65537));", "for k = 1:10, y = fft(x); end";
  "fft-999983-real", "x = rand(1, 999983);", "y = fft(x);";
  "fft-999983-complex", "x = complex(rand(1, 999983), rand(1, 999983));", "y = fft(x);";
  "fft-1000003-real", "x = rand(1, 1000003);", "y = fft(x);";
  "fft-1000003-complex", "x = complex(rand(1, 1000003), rand(1, 1000003));", "y = fft(x);";
  "fft-rows-2x499979-real", "x = rand(2, 499979);", "y = fft(x, [], 2);";
  "fft-rows-2x499979-complex", "x = complex(rand(2, 499979), rand(2, 499979));", "y = fft(x, [], 2);";
  "fft-cols-2x499979-real", "x = rand(2, 499979);", "y = fft(x);";
  "fft-cols-2x499979-complex", "x = complex(rand(2, 499979), rand(2, 499979));", "y = fft(x);";
  "fft2-1024-real-x10", "x = rand(1024);", "for k = 1:10, y = fft2(x); end";
  "fft2-1024-complex-x10", "x = complex(rand(1024), rand(1024));", "for k = 1:10, y = fft2(x); end";
  "fft2-2048-real", "x = rand(2048);", "y = fft2(x);";
  "fft2-2048-complex", "x = complex(rand(2048), rand(2048));", "y = fft2(x);";
  "fft2-4096-real", "x = rand(4096);", "y = fft2(x);";
  "fft2-4096-complex", "x = complex(rand(4096), rand(4096));", "y = fft2(x);";
};
names = argv();
for i = 1:rows(w)
  if isempty(names) || any(cellfun(@(part) !isempty(strfind(w{i, 1}, part)), names))
    run_workload(w{i, :});
  end
end
