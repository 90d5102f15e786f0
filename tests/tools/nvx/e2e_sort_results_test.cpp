// End-to-end: sort, unique and the set functions give exactly the values
// they gave before their sorting kernel and string comparison changed. 150
// seeded cells of up to 39 strings (non-ASCII, high code units, empty,
// repeated, prefixes of each other) go through every output of sort (both
// directions), unique, ismember, setdiff, union, intersect and setxor;
// arrays of the classes sorted through the index kernel (integers, char,
// logical, single with NaNs, complex single) through sort along both
// dimensions, unique and intersect; structs through orderfields. Each
// seed's results are dumped by dumpvar and printed as the digest of that
// text; the digests were written by the engine as it was before.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_sort_results_test {

// Checks sorting and set functions by fingerprint: each script draws inputs from a seed, collects
// the outputs in one cell R, dumps R to text and prints the seed with the md5 of that text. The
// test then compares the whole printout with a stored list. Errors are caught and stored as text,
// so a refused call is part of the result too. A script and its digest list belong together: a
// changed order of random draws, or an entry added to R or moved in it, changes the digests even
// when the engine is unchanged.
const char* const program = R"nvx(for seed = 1:150
  rand('seed', seed);
  n = randi(40) - 1;
  t = cell(1, n);
  for k = 1:n, t{k} = pickText(randi(6) - 1); end
  % Repeats and prefixes of other strings.
  for k = 2:3:n, t{k} = t{randi(k - 1)}; end
  for k = 3:5:n, s = t{randi(k - 1)}; t{k} = s(1:floor(numel(s) / 2)); end
  w = t(randi(max(n, 1), 1, randi(6)) * (n > 0));
  if n == 0, w = {pickText(2), ''}; end
  R = {};
  R{end + 1} = outs(@() sort(t), 2);
  R{end + 1} = outs(@() sort(t, 'descend'), 2);
  R{end + 1} = outs(@() sort(t'), 2);
  R{end + 1} = outs(@() unique(t), 3);
  R{end + 1} = outs(@() unique(t'), 3);
  R{end + 1} = tryIt(@() ismember(t, w));
  R{end + 1} = tryIt(@() ismember(w, t));
  R{end + 1} = tryIt(@() ismember(t, {}));
  R{end + 1} = outs(@() setdiff(t, w), 2);
  R{end + 1} = outs(@() setdiff(w, t), 2);
  R{end + 1} = outs(@() union(t, w), 3);
  R{end + 1} = outs(@() union(w, t), 3);
  R{end + 1} = outs(@() intersect(t, w), 3);
  R{end + 1} = outs(@() intersect(w, t), 3);
  R{end + 1} = outs(@() setxor(t, w), 3);
  R{end + 1} = tryIt(@() sort([t {1}]));
  % Arrays of the classes sorted through the index kernel.
  v = randi(9, 1, n + 1) - 5;
  q = reshape(randi(9, 1, 2 * n + 2) - 5, 2, n + 1);
  f = single(v); f(mod(1:n + 1, 4) == 1) = NaN;
  z = single(v + 1i * fliplr(v));
  X = {int8(v), uint16(v + 5), int32(v * 1000), uint64(v + 5), int64(v), char(v + 1000), v > 0, f, z, int16(q)};
  for ci = 1:numel(X)
    y = X{ci};
    R{end + 1} = outs(@() sort(y), 2);
    R{end + 1} = outs(@() sort(y, 'd'), 2);
    R{end + 1} = outs(@() sort(y, 2), 2);
    R{end + 1} = outs(@() sort(y, 1, 'descend'), 2);
    R{end + 1} = outs(@() unique(y), 3);
    R{end + 1} = outs(@() intersect(y, y(1:2:end)), 3);
  end
  if n > 0
    names = cell(1, n);
    for k = 1:n, names{k} = sprintf('f%d_%d', randi(30), randi(9)); end
    names = unique(names);
    s = cell2struct(num2cell(1:numel(names)), names([2:2:end 1:2:end]), 2);
    R{end + 1} = outs(@() orderfields(s), 2);
  end
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end

function s = pickText(kind)
  % ASCII, Latin, Greek, arrows, CJK, high units (private use, halfwidth,
  % the last unit), or empty; up to 13 units.
  pools = {'abcXYZ019 _', [228 246 252 223 233 200], [945:955], [8592:8599 8364], [20013 25991 26085 26412], [57344 65281 65377 65535 97 98]};
  len = randi(14) - 1;
  if kind == 0, len = 0; end
  p = pools{randi(numel(pools))};
  s = char(p(randi(numel(p), 1, len)));
endfunction

function r = tryIt(f)
  try
    r = f();
  catch
    r = ['error: ' lasterr()];
  end
endfunction

function r = outs(f, k)
  try
    if k == 2
      [a, b] = f(); r = {a, b};
    else
      [a, b, c] = f(); r = {a, b, c};
    end
  catch
    r = ['error: ' lasterr()];
  end
endfunction
)nvx";

// One line per seed, in loop order: the seed, a space and 32 hex digits. A differing line says
// which seed changed, but not which call; to find that, run the loop body for that seed alone and
// look at the entries of R instead of the digest. Writing new digests makes the present results
// the reference, so it is right only when a change of results, or of the script, is intended.
const char* const digests =
    "1 3551b9a9ba1979b3e8e7b6660b80c6a5\n"
    "2 20544778f94a953a4e58862e8b79e2e1\n"
    "3 4175fac5210d63e493d04f9ac6e4f479\n"
    "4 6679a2f70fa042849ac17bb50ad3f77f\n"
    "5 02146eb2ec39bf3c865facdf82490227\n"
    "6 f1cf8b31f047ce8ae4dc2c7b898cc73f\n"
    "7 9271dd36ae7aab128f8c47bc2f830293\n"
    "8 f90e0b9d25714d3b0da4de2df1a59a3a\n"
    "9 5e257a4cb343ad62cde166204ec3a108\n"
    "10 1e464b3ba4778a209462a60ff40cd523\n"
    "11 0cc9573a3976d1ea318f47e539258aa2\n"
    "12 6d1c2adcfd019c372ba16394899fab73\n"
    "13 1fef45f1f1262da3c62d8d535e87af63\n"
    "14 6ce2f0deacbb40be8675443ccf452dd3\n"
    "15 e8bd5205a23941720c1804b8166c4768\n"
    "16 19db3c5cab4a95cd2c97bd359889d212\n"
    "17 1bf12aa486fb3fa0dc89779a87cc6e45\n"
    "18 5d08b8f586d238ba578539f138198ee3\n"
    "19 2e93795d3bb227c813e0600d86547dd6\n"
    "20 84e62ea106e014567a0610eb4e96ad7c\n"
    "21 bd85cfbd5a6bf34f74375e1c6bc6f1e4\n"
    "22 df1b71d39e0e4719b9b16e2e522f5dba\n"
    "23 198583eaae3cbeebc1a2fb82b1eee7da\n"
    "24 f816c7402c88a725a61f2205599fb713\n"
    "25 55faa3b354ae47b64ba2cc06a02da840\n"
    "26 6cc0a58a86f69088c441eb87f9f07b52\n"
    "27 cd8d526960d00be20f9ec6e46817f0da\n"
    "28 d63fa8d54e7dd9d6792940b578dbc2b7\n"
    "29 cae67ed7298a380d36ada40ea94347d0\n"
    "30 ddcf28da444a27602723136cea81d169\n"
    "31 bf1270be455be1c6ba8e885fe4779a6d\n"
    "32 713e5ca568dcb711aa8216a66cb396a7\n"
    "33 4ab5c7a35d7c80af053a7606c7d39948\n"
    "34 03e9c7cf12b8fee76e95cf9bf1811f26\n"
    "35 5f7756abfe4c5eda5397edb4bb84b03c\n"
    "36 c2d1bd569d45e888d2a34d3e6cec8ec1\n"
    "37 3fd879b36078a5896c7e49c78c2cded8\n"
    "38 2cbc3b8cef4b92680a13e64078ed8f1b\n"
    "39 646090a36117b06a4e09664458e4c137\n"
    "40 743ebee1c1f2440f88bc0d0fd19fbebb\n"
    "41 763bcdfc4d5d58e6db39a4548a6a7382\n"
    "42 143c7d89bc1e337e1fc0dc56b8d50a2a\n"
    "43 86bb0e12834096ea24f34c115fe1e15d\n"
    "44 17d0c200f94faa08e4147b25c7eacd01\n"
    "45 a5fab8518ad179ce8f6e73a731a4feb4\n"
    "46 326392c48dff4e10dfc6e66843aa8812\n"
    "47 81f2de37f257e88ae0c136c606ececb2\n"
    "48 d945fd307370a7feb9b12d433b946572\n"
    "49 115ca75653a93f47d15768f721493c40\n"
    "50 6e242786a3f5300eab42bdb69b8833ec\n"
    "51 9b03cd42f37940728e16f2eacf432b41\n"
    "52 9e9fd85019f7fbcaa6d0ed2291d96132\n"
    "53 9935114730e1299000f91dc32bdb5d9b\n"
    "54 5ca25a3a15eb0535f5d397e42c9b394e\n"
    "55 0b468fe644e17a9d8f47b7ac39fe26de\n"
    "56 d6e9322c3e8463e941a82b4ce01a4179\n"
    "57 46def51a2ba7ad5e8e28637efbfd27c8\n"
    "58 94a164758c42bda76d390e224552fc70\n"
    "59 cc60e1190f4b62da8f656e45f00e57c7\n"
    "60 31a8966218740bb4e101d87bec5918ef\n"
    "61 6389a59034156259eec0e98c1c75f387\n"
    "62 528e81fd51596dd8710136ed693cf3d9\n"
    "63 c42e2a5ca1ee3fd893747f271a1c19d7\n"
    "64 535b2623ddf3a5bed8a21f6fb060a03c\n"
    "65 6092b5c080e7b34e3dc18f8e9dc27d09\n"
    "66 63a1deb4cc12fcd61b2f05f9f47ea6a6\n"
    "67 b345b4c5e19e0309e2c008c91c196a12\n"
    "68 733658d575b4d58ac5694e67914ce3fe\n"
    "69 975d00fac2cf16af56ab9781c4588688\n"
    "70 44c1ddeedba47d8756ca7f25ac6bf398\n"
    "71 c9366eacf43d0b54c072eeef02e24a2a\n"
    "72 d5a5d77868515700ce390ca61ad5377a\n"
    "73 751d2d71232c5642ad4b5fc00aea6db0\n"
    "74 bcfd8e9f1aac530315af8d07a0ecb497\n"
    "75 9120debd080c0da7a650d697a60114d2\n"
    "76 5d8a2812f6cfb97273537038a6e78e4e\n"
    "77 d30b0d221351e3cd9b8d4437e43fd5ea\n"
    "78 46fae53e40e6082b69f079e5574f2e3c\n"
    "79 fa4bb4a24ed015ff358bd8ac5b31324f\n"
    "80 459549dfbc0a2d0268bfdc9e63a611b6\n"
    "81 1074b88465a9729bb0db259a8b6a7494\n"
    "82 2533ef801a8f804feda24972a0601539\n"
    "83 04003410b62db656b2f49eb25fae6427\n"
    "84 1407932387730683c062e4af0e2cabad\n"
    "85 01b5b3b3c012aa4e11a88fbf4cad7670\n"
    "86 2e4d3a3b8b61146288f71b670b4947a2\n"
    "87 af62b7eaaf652df427827c051cc8c489\n"
    "88 bd0fbb889e3c904da1164b24e9609043\n"
    "89 826d861689b5bddfd412f231ef1e1840\n"
    "90 a155e792bddd00428a077484737119b9\n"
    "91 ef9abd026eb7fbe49ac24797f8a1d562\n"
    "92 a8d7f75a971da0805bafc77aaf913978\n"
    "93 09ca31aeacfd9ce6cf5e0714d181bcd8\n"
    "94 c1fe6ca923b719e65ead4036b287cdb8\n"
    "95 91b8c3c728f414f532b393f6d48b6e53\n"
    "96 1be9d60f36a96df02bd3bd45f1608971\n"
    "97 29537ccd0fc3b3456a121f26e4dd10f2\n"
    "98 0960ec20d37fd5f56723efcdbf7d84fd\n"
    "99 5836e3715d34a6d2eb4d6bdf80ce5e6e\n"
    "100 ee3243392b2672e61f5bcbc0d0caef41\n"
    "101 a97ec55daf9f9c0df715a8d415896c34\n"
    "102 709597c938d7295c620f5d8551b08236\n"
    "103 09be4798e8506baf8cae2850d3911ce6\n"
    "104 214143f0f2e06d941bba62630c067c48\n"
    "105 4ce7e8b8e24f9b425a7be35e77de9b6c\n"
    "106 3e1cbb5c5c6f4b7255bf46a4f94c5221\n"
    "107 3fde7601f947a3222dba207975e02e76\n"
    "108 eccf90cfee606065edbf2787b4c91a72\n"
    "109 200226735eb0085891b5469173ff47ae\n"
    "110 d32984bdc571fa344b767cbebe06cc96\n"
    "111 a2b93e3a0685ad77394da149cf5b0de1\n"
    "112 5a7b4b060934e7e1561f8276c6df9e31\n"
    "113 ab245275e41469f658e0aee77d2c2ef4\n"
    "114 c0d4bc1712fb5aaa6d53b57da91f5b39\n"
    "115 1cd9228542b89bebc05cf0e38d94cd23\n"
    "116 969664646826697057e72137b4715f8e\n"
    "117 6c3f505b55d336141ae579991e18e817\n"
    "118 c53398444de0417345c52530efa49927\n"
    "119 b2758935156d4712185a2535753cbc7c\n"
    "120 c2ab626071da09f5ebf9f55f2bcb97dd\n"
    "121 09a786ac550c77c378522879b33a8ef1\n"
    "122 2f420b0f0519f5a20ec1ad7d5ac059c2\n"
    "123 91d613d2f025d2f06f18367a057dce61\n"
    "124 7795b4a871adbcc23968f958830df3f4\n"
    "125 fcb74adc77b5eafbd8754d8c631cac6d\n"
    "126 47c8c5e582133d137665b588bac3679a\n"
    "127 b76dd5d36be554b86fb63480e035a022\n"
    "128 e30694422abdb997309dca4f1b7cef6a\n"
    "129 0d51c871e1c63f3c647ff0bf23f10944\n"
    "130 1a77f4de5c1288d8cc334f74f05ab375\n"
    "131 f35144ad94553dbe12bd5af13bbb91a4\n"
    "132 6dcaa84f3415d6616543c90e582e2bcc\n"
    "133 a4e718bfe4bdc80f68afeba8869e0c7f\n"
    "134 589e7cdd9a093bfe205da5a72f843321\n"
    "135 8964bc88b95584924f6fc1ec9fca1fed\n"
    "136 0eaa306fb560de831571ab41e4f29da7\n"
    "137 d967a0038c3389340477a2035a293f8f\n"
    "138 922082edb081b49f6747d5eebc6fea6f\n"
    "139 76d01dd1a2c525b587f810d99d6dfb29\n"
    "140 ad1fa4235ca6b3e55c0dae0ac0b2b9dc\n"
    "141 243c435be5d43a5207ee52e701292bbe\n"
    "142 2ea4613de39f6b0593b1c0e2805ae2e0\n"
    "143 ab66d8f72d4da18b590452508a632258\n"
    "144 a2fb84ced91bd0136fa61d1bc902b89a\n"
    "145 63a46e9ffca87c8f048f0fd0e706716b\n"
    "146 6f90ba13da35694f9d0f5f68dca270af\n"
    "147 cc011b6873cab7258d22ef847ebe2569\n"
    "148 665a048ead00aa1345234cccc524a7f0\n"
    "149 38ee16e0b2910de47fa3201351c33c13\n"
    "150 0ffa23eaabd34c4f7b5e4f2a6576e46d\n";

// Covers short inputs only: cells of 0 to 39 strings and arrays of 1 to 40 elements, or 2 by 40
// for the matrix. Lengths past the one where the fast kernels for doubles start are left to the
// number tests below. Mixing a number into the cell, as in sort([t {1}]), keeps the handling of a
// cell that is not all strings under the digest as well.
TEST(SortResults, SeededSetsGiveTheSameDumpsAsBefore) {
  // The whole output is compared, so a script that stops early fails through its missing lines,
  // even if the lines already printed are right.
  e2e::expectWritesExactly(e2e::Case{program, digests});
}

// Numbers through the double kernels, at lengths on both sides of the one
// from which they stop being Shell sorts: ties, both zeros, NaNs of both
// signs (one, many), infinities, wide magnitudes, rows, columns and matrices
// along both dimensions, in every output of sort (both directions), unique,
// ismember, setdiff, union, intersect and setxor, counts of each value, and
// the other classes and complex values beside them. The digests were
// written by the engine as it was before.
const char* const numberProgram = R"nvx(for seed = 1:64
  rand('seed', seed);
  n = randi(40) - 1;
  % Every third seed passes the length from which the fast kernels run.
  if mod(seed, 3) == 0, n = 200 + randi(800); end
  v = randi(11, 1, n) - 6;
  kind = mod(seed, 8);
  if kind == 0
    x = v;
  elseif kind == 1
    x = v; x(x == 0) = -0;
  elseif kind == 2
    x = v; x(rand(1, n) < 0.5 & x == 0) = -0;
  elseif kind == 3
    x = v; x(rand(1, n) < 0.2) = NaN;
  elseif kind == 4
    x = v; x(randi(max(n, 1))) = NaN; x(rand(1, n) < 0.1) = Inf; x(rand(1, n) < 0.1) = -Inf;
  elseif kind == 5
    x = v; x(rand(1, n) < 0.1) = NaN; x(rand(1, n) < 0.1) = -NaN; x(x == 0) = -0;
  elseif kind == 6
    x = floor(rand(1, n) * 1e6) / 7 - 5e4;
  else
    x = randn(1, n) .* 10 .^ (randi(40, 1, n) - 20);
    x(rand(1, n) < 0.05) = 0;
  end
  x = x(1:n);
  w = [x(randi(max(n, 1), 1, randi(9)) * (n > 0)) -0 NaN 2.5 -3];
  R = {};
  Y = {x, x', -x};
  for yi = 1:3
    y = Y{yi};
    R{end + 1} = outs(@() sort(y), 2);
    R{end + 1} = outs(@() sort(y, 'descend'), 2);
    R{end + 1} = tryIt(@() sort(y, 'd'));
    R{end + 1} = tryIt(@() sort(y));
    R{end + 1} = outs(@() unique(y), 3);
    R{end + 1} = tryIt(@() unique(y));
  end
  m = floor(n / 3);
  if m > 0
    q = reshape(x(1:3 * m), 3, m);
    R{end + 1} = outs(@() sort(q), 2);
    R{end + 1} = outs(@() sort(q, 2), 2);
    R{end + 1} = outs(@() sort(q', 'descend'), 2);
    R{end + 1} = tryIt(@() sort(q', 2, 'descend'));
    R{end + 1} = outs(@() unique(q), 3);
  end
  R{end + 1} = tryIt(@() ismember(x, w));
  R{end + 1} = tryIt(@() ismember(w, x));
  R{end + 1} = tryIt(@() ismember(x', []));
  R{end + 1} = tryIt(@() ismember(reshape(x(1:3 * m), 3, m), w));
  R{end + 1} = outs(@() setdiff(x, w), 2);
  R{end + 1} = outs(@() setdiff(w, x), 2);
  R{end + 1} = outs(@() union(x, w), 3);
  R{end + 1} = outs(@() union(w', x), 3);
  R{end + 1} = outs(@() intersect(x, w), 3);
  R{end + 1} = outs(@() intersect(w, x), 3);
  R{end + 1} = outs(@() setxor(x, w), 3);
  % Counts of each value, as a histogram of the distinct values.
  s = sort(x); [u, i] = unique(s); R{end + 1} = {u, diff([i numel(s) + 1])};
  % Other classes and complex values beside doubles.
  z = x + 1i * fliplr(x);
  % A NaN's sign out of arithmetic is the compiler's (which operand it
  % keeps): made positive, so that the dumps are the same in every build.
  zr = real(z); zi = imag(z); zr(isnan(zr)) = NaN; zi(isnan(zi)) = NaN; z = complex(zr, zi);
  X = {z, single(x), int8(v), uint16(v + 5), int64(v), char(v + 70), v > 0};
  for ci = 1:numel(X)
    y = X{ci};
    R{end + 1} = outs(@() sort(y), 2);
    R{end + 1} = outs(@() sort(y, 'd'), 2);
    R{end + 1} = outs(@() unique(y), 3);
    R{end + 1} = tryIt(@() ismember(y, y(1:3:end)));
    R{end + 1} = outs(@() setdiff(y, y(1:2:end)), 2);
    R{end + 1} = outs(@() intersect(y, y(1:2:end)), 3);
  end
  R{end + 1} = tryIt(@() ismember(x, int8(w(isfinite(w)))));
  R{end + 1} = tryIt(@() ismember(int8(v), w));
  R{end + 1} = tryIt(@() ismember(x, single(w)));
  R{end + 1} = tryIt(@() ismember(x, z(1:2:end)));
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end

function r = tryIt(f)
  try
    r = f();
  catch
    r = ['error: ' lasterr()];
  end
endfunction

function r = outs(f, k)
  try
    if k == 2
      [a, b] = f(); r = {a, b};
    else
      [a, b, c] = f(); r = {a, b, c};
    end
  catch
    r = ['error: ' lasterr()];
  end
endfunction
)nvx";

// The kind of data follows mod(seed, 8) and the length mod(seed, 3). As 8 and 3 have no common
// factor, 24 seeds in a row meet each pairing once, and 64 seeds meet each at least twice. This
// helps to read a failure: seeds 3, 27 and 51 are long inputs with NaNs, while 11, 19, 35, 43 and
// 59 have the same kind of data at up to 39 elements. If only the first three differ, look at the
// kernels for long inputs.
const char* const numberDigests =
    "1 3194eb25c9e67c5f50dbc1dd8f6fa1f3\n"
    "2 8b884e8b7c82d4a080d586c72d2ff961\n"
    "3 480587205d473b0db93e3e18eaf5c3c9\n"
    "4 a09f3d415d59110ac17d49c0cfb4b7b0\n"
    "5 716fdc066f74f87f3ac7c3a00661aa11\n"
    "6 33edd93633e42a305df94feb82498073\n"
    "7 ad4d77793ecdec91c649bece00d3b4f6\n"
    "8 05a7eabc70ebb1dae011a25570cf8354\n"
    "9 fbe72dcac062c5313fc6803cd4c5ef47\n"
    "10 e33441483bb91aa703582992803912b5\n"
    "11 a7780e17de107d8cc058927ae0bae161\n"
    "12 2404bf1af7e062455d414c5c00e4fe58\n"
    "13 6a2cddee6c0d848b32b7e13ef0680ae4\n"
    "14 c86e0a2a32bd41b456b6eaaa36b72c90\n"
    "15 fb7d2712054ad93edd8706fd19503217\n"
    "16 3f36525a3504e6cab352eba0360b2388\n"
    "17 ec7bd37f2a360d2e24bdc64de6faba27\n"
    "18 9b52e7c9e0da8cc6e176bc98e4c758b8\n"
    "19 d7f50d9b09fc857f2c343fe33f114bac\n"
    "20 d382057882f9d299097542c72dc20acb\n"
    "21 3b0781591603713688fa83dee18a0243\n"
    "22 4ab24c25a9801c4692e7e52d67187464\n"
    "23 c464f4f4c89d8dc6ba27ccfb7011a8e3\n"
    "24 9ee50a26580d5b655a5bc439c109ebf8\n"
    "25 59168e2570d2feaa5e2e9d17daf5cf20\n"
    "26 1f7e9b92eaa970d44f73a793522d3499\n"
    "27 1e0cfb18dcf46a893cf166f7319a4769\n"
    "28 4646565a6dbbd2d3d9e3d3b092760f6f\n"
    "29 18a6e8c9e4d1e9840055af2e41a46ed7\n"
    "30 4245ace8996c00c5d6a2cb72c751aaea\n"
    "31 f03127da353612a94acff6b8c53f4297\n"
    "32 c00362877cc2d47d9808bacffa87801a\n"
    "33 512fe77fac97dff7ce0e338002d70b33\n"
    "34 7853f60283c8e0905fd5114ec333c051\n"
    "35 ae2a65c665bbdc60469ef9375e7a0062\n"
    "36 8151d145f48a5237bc12941ee85c7ea1\n"
    "37 59a6a6c4cdea93f76f5a5ee75a0bf12c\n"
    "38 505c92bbdfbe25055e3cf4d3d92cdff0\n"
    "39 feb5c243e4da2896c021af9b0400d86f\n"
    "40 4a34b0d7670f6c73847a5cb868d71bc5\n"
    "41 e7e8d661eb61c9337ee5de3a65769365\n"
    "42 b6982041142a41d7eb68b901d6b048e2\n"
    "43 00bc8563733607ad6e73166fb3d19614\n"
    "44 96b15e8dc5a46ecb57a7727c7d76013c\n"
    "45 eb8b281d151fc757d995a83ee897fd58\n"
    "46 345a34b701f4c71961845aaa48bdc944\n"
    "47 26f2286f4ce28bb7f58397643071371b\n"
    "48 89e12cb34dbf849516d5e3c254049d8d\n"
    "49 e998d07bf9fd56aa66cd8eacb1037d22\n"
    "50 7749ebde3a232b9cb32c32095cb5c41b\n"
    "51 db0a06f93d162ea1b45b38f9284c0cf5\n"
    "52 461e6a5d9969128f44e91e6b4fa7f3c0\n"
    "53 d16932c4c783d6fe96f553419e24103f\n"
    "54 5578daf31d500911c6b5ce9fea1e4995\n"
    "55 cd4f6b6ae08189a1942e62768f4916f5\n"
    "56 c5b28f83ab0f39f139ea11309fb7ea45\n"
    "57 38a8d1a8bd0d2df29165c914a37a135d\n"
    "58 1b18cf2f61f6e27e75edde27e6a61fb4\n"
    "59 b3b4e9fdf5ec1a5835cf1b8d74fc7e75\n"
    "60 e8c1f984355af82f1dd88f9f9d2e331f\n"
    "61 05aea06b6d230e8e307d48027c0b667e\n"
    "62 8d1e1a6b10540ae48936f2f1f48b2329\n"
    "63 ce8e17f9540272d4be9b023d8aaaedd2\n"
    "64 49d6b952ae665f07fce7760ffacb29fc\n";

// Comparing with == inside the script could not replace the digests, since -0 equals 0 and NaN
// equals nothing, itself included. In kind 4, assigning a NaN into an empty x makes it one element
// long, so x(1:n) cuts it back to the intended length. The histogram entry relies on unique giving
// first positions in the sorted vector: for s = [1 1 3], i is [1 3] and diff([1 3 4]) gives the
// counts [2 1]. Last positions would give [1 1].
TEST(SortResults, SeededNumbersGiveTheSameDumpsAsBefore) {
  // This script defines its own tryIt and outs, because each program is run by itself and cannot
  // use functions from another one.
  e2e::expectWritesExactly(e2e::Case{numberProgram, numberDigests});
}

// setdiff, intersect and union of numbers with one output (besides setdiff's
// index output), on both sides of the length from which the fast kernels
// run: both zeros in a with no zero in b and either zero alone in b, NaNs of
// both signs on either side (one sign alone, several alike, both), duplicates,
// rows, columns, matrices, N-d arrays and empties of several shapes, and the
// classes beside doubles. The digests were written by the engine as it was
// before these operations had paths of their own for one output.
const char* const diffProgram = R"nvx(for seed = 1:24
  rand('seed', seed);
  n = randi(60) - 1;
  if mod(seed, 2) == 0, n = 200 + randi(700); end
  v = randi(9, 1, n) - 5;
  x = v; x(rand(1, n) < 0.5 & x == 0) = -0; x(rand(1, n) < 0.1) = NaN;
  x(rand(1, n) < 0.05) = -NaN;
  m = randi(max(floor(n / 2), 1));
  s = x(randi(max(n, 1), 1, m) * (n > 0));
  s(s == 0 & rand(size(s)) < 0.5) = -0;
  p = s(~(s == 0)); p(rand(size(p)) < 0.2) = NaN;
  k = floor(n / 4);
  S = {s, p, p', [], zeros(1, 0), NaN, -0, 0, [-0 0], x(end:-1:1), [p -NaN 0]};
  y = x(~isnan(x));
  o = y(y ~= 0 | rand(size(y)) < 0.5);
  X = {x, x', -x, reshape(x(1:4 * k), 2, 2, k), reshape(x(1:4 * k), 4, k), [], zeros(0, 3), ...
       [y -NaN], [NaN y]', y, reshape(y(1:2 * floor(end / 2)), 2, []), o, abs(o), ...
       [NaN y NaN NaN], -[o NaN]', reshape([y NaN NaN], 1, 1, [])};
  R = {};
  for xi = 1:numel(X)
    for si = 1:numel(S)
      R{end + 1} = outs(X{xi}, S{si});
    end
  end
  R{end + 1} = outs(x, single(p));
  R{end + 1} = outs(x + 0i, p);
  R{end + 1} = outs(x, p + 1i);
  R{end + 1} = outs(int8(v), p(isfinite(p)));
  R{end + 1} = outs(x, int8(v));
  R{end + 1} = outs(x > 0, p);
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end

function r = outs(a, b)
  r = {};
  try
    [d, i] = setdiff(a, b); r = {d, i};
  catch
    r{end + 1} = ['error: ' lasterr()];
  end
  try
    r{end + 1} = setdiff(a, b);
  catch
    r{end + 1} = ['error: ' lasterr()];
  end
  try
    r{end + 1} = intersect(a, b);
  catch
    r{end + 1} = ['error: ' lasterr()];
  end
  try
    r{end + 1} = union(a, b);
  catch
    r{end + 1} = ['error: ' lasterr()];
  end
endfunction
)nvx";

// Odd seeds have 0 to 59 elements and even ones 201 to 900, so a failure at even seeds only points
// to the long inputs. Each line covers 16 shapes of a against 11 of b, 176 pairs, and six more
// pairs with other classes or complex values. The reshaped arrays use the first 4 * floor(n / 4)
// elements: n = 10 gives k = 2 and a 2 by 2 by 2 array of 8. When n is below 4 they are empty,
// which is also a case under test.
const char* const diffDigests =
    "1 93a141dc7b80ffb384e13fc5421627bb\n"
    "2 449173d5497db8353c78af1513f4e284\n"
    "3 5805a86d57838e3333fc397b51a2b607\n"
    "4 600ae3722173ba3ceb02f6d39b48db0e\n"
    "5 a407aae0fbf6cd9a9b9c78763c0e28f1\n"
    "6 aadb996cd85885845edd666ba7a488b6\n"
    "7 cc507d12ebc095c8d9cde0abd5994361\n"
    "8 e412aa75df654d6fec60e15be4d86388\n"
    "9 8d26cc422ed854ed03b8045eac808224\n"
    "10 5ed2db62f12a75b861fc81e6e66ec91b\n"
    "11 327b4a35fd20dc47588d10ceddd6d796\n"
    "12 349397fa54f1aaf6ceb9154264d34a08\n"
    "13 3880bc865283b476d4049ba60cb75162\n"
    "14 6d4df3f7bfa9e006ce4d2cfddca6e704\n"
    "15 5e33dc2f37b587bcb3f88e3d68c5d49f\n"
    "16 ab67bd61f608d3e0bbb2b0f52f936a2e\n"
    "17 431cda7f61e3130e8b4ec26249e7b730\n"
    "18 26848b7b46cb5d047b56f73707ed9d14\n"
    "19 2d379f8286ded333c5093366125f6707\n"
    "20 76b04aedd8bc53496ab0afdf6d5a6c0b\n"
    "21 221e8626a0909abe4236d2120e468977\n"
    "22 e7e38dbb0910a87725f4acba21d0729a\n"
    "23 03d41e90c42bd14714275da2f469e9c9\n"
    "24 f6111332dbb43a4d64a73697920a5809\n";

// Each pair goes through setdiff twice, with two outputs and with one, so that both ways of
// calling it are held to the digests. The four calls in outs have a try of their own, so an error
// in one does not hide the results of the others. Without errors r holds five entries: d, i, then
// the single outputs of setdiff, intersect and union. If the first call fails, one error text
// stands in place of d and i and r has four.
TEST(SortResults, SeededSetdiffIntersectUnionOfNumbersGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{diffProgram, diffDigests});
}

// The index outputs of setdiff, intersect and union over the same sets, and
// over larger random sets with ties, -0 and single NaNs (every set of
// numbers on the merge path; two NaNs or more on the stacked one).
std::string indexProgram() {
  // The literal is copied into a std::string because find and substr below need one, and because +
  // then joins the new text to it.
  const std::string diff = diffProgram;
  // Keeps the seed loop of diffProgram and drops its outs, so that the same calls reach the outs
  // defined at the end of this text, which asks for index outputs. The header "function r = outs"
  // must stay spelled this way in diffProgram: if find fails it returns npos, substr then keeps
  // everything, and the old definition stays in beside the new one. The new outs must also go on
  // taking just a and b, since the kept loop calls it so.
  return diff.substr(0, diff.find("function r = outs")) + R"nvx(
for seed = 1:6
  rand('seed', 100 + seed);
  n = 1500 * seed;
  x = round(randn(1, n) * n / 8) / 4; x(rand(1, n) < 0.05) = -0;
  s = [x(randi(n, 1, floor(n / 3))), round(randn(1, 99) * n) / 4];
  if mod(seed, 2) == 0, x(randi(n)) = NaN; end
  if mod(seed, 3) == 0, s(randi(numel(s))) = -NaN; end
  R = {outs(x, s), outs(s, x), outs(x', -s), outs(reshape(x, 3, []), s(1:7))};
  disp(sprintf('%d %s', 100 + seed, md5(dumpvar(R))));
end

function r = outs(a, b)
  r = {};
  try
    [d, i] = setdiff(a, b); r = [r, {d, i}];
    [c, ia, ib] = intersect(a, b); r = [r, {c, ia, ib}];
    [c, ia] = intersect(a, b); r = [r, {c, ia}];
    [c, ia, ib] = union(a, b); r = [r, {c, ia, ib}];
    [c, ia] = union(b, a); r = [r, {c, ia}];
  catch
    r{end + 1} = ['error: ' lasterr()];
  end
endfunction
)nvx";
}

// Written by the engine before the merge path, when every call stacked.
const char* const indexDigests =
    "1 e9dc608e108ce3b659595cb0a9180ee7\n"
    "2 a69726d5a9c9563e2228f2e1f6c61d43\n"
    "3 40cadab8b2b4c8a527b7ac1d11998100\n"
    "4 e5daac468a2931a1cdba2de3afdc632f\n"
    "5 d8243bd0d15410646afff1f195c775d4\n"
    "6 56cd634f5a359afec241a691aea07ec2\n"
    "7 947c99a3a829ee494979c16d1f3dde60\n"
    "8 70acc6d2de80a4afd6764ed56b76667e\n"
    "9 964e5e6f81cc26f35b59017ef359167d\n"
    "10 428152e4e38ef62eb272e4c850a07d87\n"
    "11 481a65e0aca9f5cda6773f329f9d87d4\n"
    "12 9848fc2e98c8416224612d6f77433f4a\n"
    "13 b13bc2661df7ec1d17d61f2da18dbfb7\n"
    "14 0f4618296b213ec0d3f090765780cd85\n"
    "15 b2e685cc765af1425ba6d73db6ab7dcb\n"
    "16 57aefef1d156982f4f3a2f98a554f72c\n"
    "17 00b1873b79af33301aea62aadc9f6fbb\n"
    "18 fbd3be796a20ccdf2d6136ae62c94b8a\n"
    "19 2f51c887d660113cd231e9d2bbc6b6f6\n"
    "20 07c295e5dc40e55c88eb8253aaadd94b\n"
    "21 1a01057775265271bee8db4dea43a6ae\n"
    "22 26291a9f0e194a9a1173fa0af30846bf\n"
    "23 e59b1eda1f8fa47eb0ed78665bf804c2\n"
    "24 65a0ebc2e69b0f69cac2e6915bb166be\n"
    "101 7bf211294fde2cc5204c8c63b35aa892\n"
    "102 070fb7842703c656b83d3e460ce684be\n"
    "103 be07c25d85ff6a6288fb3581e513fba3\n"
    "104 129cc0a6829c2744aeff410dbe866111\n"
    "105 2b1b4a764aef91a8d16021894593846f\n"
    "106 f97085e981ca3feb172e1056c6514804\n";

// The second loop prints its seeds as 101 to 106, apart from the 1 to 24 of the kept loop. Its n
// runs from 1500 to 9000 and is a multiple of 3, which reshape(x, 3, []) needs. Rounding to
// quarters makes ties, and a third as many values as x holds are drawn from x into s, so the sets
// overlap. s is drawn before x gets its NaN: seeds 2 and 4 have one in x only, 3 in s only, 6 in
// both, 1 and 5 in neither.
TEST(SortResults, SeededIndexOutputsOfSetsOfNumbersGiveTheSameDumpsAsBefore) {
  // The string returned by indexProgram is a temporary that lives until the end of this statement,
  // so the pointer from c_str stays valid for the whole call. A Case that keeps the pointer must
  // not outlive the statement; to build one earlier, hold the string in a variable first. The
  // digests for seeds 1 to 24 differ from those in diffDigests although the sets are the same,
  // because outs here collects other outputs, and a single try around all its calls ends the list
  // at the first error.
  e2e::expectWritesExactly(e2e::Case{indexProgram().c_str(), indexDigests});
}

}  // namespace e2e_sort_results_test
