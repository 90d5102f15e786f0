// End-to-end: the reductions and filters made faster give exactly the
// values they gave before: max and min with their positions (leading NaNs,
// all NaN, both zeros), cumsum and cumprod, any, all and find, along rows,
// columns and matrices, in double and single; conv in every shape with
// real and complex operands of lengths around the width of its blocks;
// filter of orders 1 to 9 with and without state. Each seed's results are
// dumped by dumpvar and printed as the digest of that text; the digests
// were written by the engine as it was before.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_reduction_results_test {

// Checks reductions and filters in three ways, each ending in an exact match of the printed text.
// Seeded programs print one digest per seed, held against stored lists. Self-checking programs
// compute the same result by two forms of a call, fold the comparisons into one flag and print
// true. Small literal cases spell out the expected numbers. The stored digests belong to the exact
// script text, since a changed, added or reordered random draw alters the inputs that follow it;
// the self-checking programs carry no such stored values.
const char* const program = R"nvx(for seed = 1:40
  rand('seed', seed);
  n = randi(60);
  if mod(seed, 4) == 0, n = 300 + randi(500); end
  x = randn(1, n) .* 10 .^ (randi(9, 1, n) - 5);
  if mod(seed, 3) == 0, x(1:randi(3)) = NaN; end
  if mod(seed, 5) == 0, x(rand(1, n) < 0.3) = NaN; end
  if mod(seed, 7) == 0, x(:) = NaN; end
  if mod(seed, 6) == 0, x(rand(1, n) < 0.3) = -0; end
  y = randn(1, randi(40)) * 3;
  R = {};
  V = {x, x', -x, single(x)};
  for vi = 1:4
    v = V{vi};
    [m, i] = max(v); R{end + 1} = {m, i};
    [m, i] = min(v); R{end + 1} = {m, i};
    R{end + 1} = max(v); R{end + 1} = min(v);
    R{end + 1} = cumsum(v); R{end + 1} = cumprod(v / 2);
    R{end + 1} = {any(v), all(v), any(v > 0.5), all(v ~= 0), find(v > 0.7), find(v, 3), find(v, 2, 'last')};
  end
  q = reshape(x(1:floor(n / 3) * 3), 3, []);
  [m, i] = max(q); R{end + 1} = {m, i};
  [m, i] = max(q, [], 2); R{end + 1} = {m, i};
  R{end + 1} = {cumsum(q), cumsum(q, 2), any(q), all(q, 2), find(q > 0)};
  c = x; c(isnan(c)) = 1;
  R{end + 1} = conv(c, y); R{end + 1} = conv(y, c); R{end + 1} = conv(c', y);
  R{end + 1} = conv(c, y, 'same'); R{end + 1} = conv(c, y, 'valid'); R{end + 1} = conv(y, c, 'valid');
  R{end + 1} = conv(c + 1i * fliplr(c), y); R{end + 1} = conv(c, y * 1i);
  R{end + 1} = conv(c, c);
  for order = [1 2 4 5 8 9]
    b = randn(1, order + 1); a = [1 randn(1, order) / (2 * order)];
    R{end + 1} = filter(b, a, c);
    R{end + 1} = filter(b, a, single(c));
    [f, zf] = filter(b, a, c', randn(order, 1)); R{end + 1} = {f, zf};
    R{end + 1} = filter(b(1:2), a, c); R{end + 1} = filter(b, a(1:2), c);
    R{end + 1} = filter(b, 2 * a, reshape(c(1:floor(n / 3) * 3), 3, []), [], 2);
  end
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end
)nvx";

// The adjacent literals join into one string, with a line for each seed from 1 to 40 in the order
// of the loop. A line that differs names the seed but not the operation, as one digest covers the
// whole cell R; to find the operation, dump the elements of R for that seed and compare them one
// by one. Adding an element to R, or moving one, changes every line.
const char* const digests =
    "1 3155f35289a2b5f31e55fea02d4d2bba\n"
    "2 bd5dcd458cfa4dd54071559d83cf415d\n"
    "3 6db59d879221fa14787a1b005ca23336\n"
    "4 2f3ea38408c7e911e576d06f366004cb\n"
    "5 bbaa89571858bad6fb128250ac755b7e\n"
    "6 881ecf208249337acab7aff638c7493e\n"
    "7 46a07b217cae9dcb53c244f22280d0d9\n"
    "8 6b04a5652dab4ddb247b23a1b00551c9\n"
    "9 cd024599c1677ea119b62136082272c6\n"
    "10 05ffee788ad640a7a049fdeb27db509a\n"
    "11 6917110b991bd897393cb601820f6221\n"
    "12 a588a838ab95e563f18dd5a4c6448d12\n"
    "13 2f51a730bc2d61e3ccc96fc36f1604d9\n"
    "14 cc171b32401bcff9eb54ddf9d400e8ef\n"
    "15 9090b0d22ce0736eef68cdd7b8c79140\n"
    "16 5308a8215f556f2e8fe7ca5436708539\n"
    "17 a43380cc53e0d75d9c55785d59dd705c\n"
    "18 167cc713e84b1115c70a35b143505a7d\n"
    "19 dfed5cde0f4094a32d0ca5839a425777\n"
    "20 c3751fe1fb57f9015bb9cb5f29b115b0\n"
    "21 c73b8ce188d9a5b7bc06744eccefb299\n"
    "22 08984049d0a904c8bd1ef31ad534174f\n"
    "23 2e9482e68d0fa7f611ab85e1a420393f\n"
    "24 5e9625bc3b352e01eddc50b3c5003b6b\n"
    "25 62d86f369ad32833a669e099a1c52d6e\n"
    "26 a50cd5517ed48f1f14368b21a7e04f0f\n"
    "27 c0c9352f433356ab9ea961a071294f7f\n"
    "28 14b7768840474c8caffa0919c6812f56\n"
    "29 26a633c9eaa9be6afdc49c2ef8335aaa\n"
    "30 d31c08e6ed10aad9e888e18b281637e9\n"
    "31 86f8ce7816268b46fe58f9432a6d7d8f\n"
    "32 725dd667f8702577053dd09e09880c67\n"
    "33 f8eeb00db46da0eecf9e79571b58b55c\n"
    "34 70dfafdc789f1a7b0e186b13c3c079b8\n"
    "35 0fed7b3e94218d42fa1d73e818e6bb05\n"
    "36 8027c6b9656e780c7113daaf5cf1a26f\n"
    "37 56ffe03be9eee8c70b962b3120ca871c\n"
    "38 cdc05e7f96521b1811a61000f7e36a28\n"
    "39 1e8e13b3f0ce5e99189caf88907c3fee\n"
    "40 144b097d8aeaf2a0f196af2a8bcb701e\n";

// All 40 lines are compared as one text, so a script that stops early fails as surely as one with
// a wrong digest.
TEST(ReductionResults, SeededReductionsGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{program, digests});
}

// max and min of vectors full of ties: both zeros, NaNs (leading ones too),
// in double and single, rows and columns; the first of equal best elements
// is the answer. Digests written by the engine as it was before.
const char* const tiesProgram = R"nvx(for seed = 1:300
  rand('seed', seed); n = randi(40);
  x = randi(5, 1, n) - 3; x(x == 0 & rand(1, n) < 0.5) = -0; x(rand(1, n) < 0.2) = NaN;
  if mod(seed, 7) == 0, x(1:min(3, n)) = NaN; end
  [a, i] = max(x); [b, j] = min(x); [c, k] = max(single(x)); [d, l] = min(-x');
  disp(sprintf('%d %s', seed, md5(dumpvar({a, i, b, j, c, k, d, l, 1 ./ a, 1 ./ b, 1 ./ d}))));
end
)nvx";

// The values are drawn from -2 to 2, so ties are frequent. The reciprocals in the dump tell the
// zeros apart: 1 / 0 is Inf and 1 / -0 is -Inf. Taking min of the negated column repeats the
// search for max by the other function: for [1 2 2] the max is 2 at position 2, and the min of
// [-1; -2; -2] is -2 at position 2 as well. The dump holds the answers and not x, so different
// vectors may share a digest, as seeds 9 and 10 do; such repeats are no copying slip.
const char* const tiesDigests =
    "1 dff81c0c01ee1535e2e037fa522ae06e\n"
    "2 faeee1b5233b7f7dbb9b03254b718df0\n"
    "3 1442e458034882716ddc699257442185\n"
    "4 2f7e37ea6ceddc973e8dabb9951ce242\n"
    "5 558f4112b2157e0824a18b3e7c3fb591\n"
    "6 40eee308358df11e8b683129a827555a\n"
    "7 1d86b3d84cc24a59284c986053c99adb\n"
    "8 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "9 88d28b9d31d3b977b3d2efe9a423102a\n"
    "10 88d28b9d31d3b977b3d2efe9a423102a\n"
    "11 d50937c15d96a1724381c14759e4411d\n"
    "12 da33866559857f7c8c8787abdf19681d\n"
    "13 ae24c1e899c8737ae3eb7f270927e77d\n"
    "14 5f3eabaafa229fa9030cc023807c26e8\n"
    "15 da33866559857f7c8c8787abdf19681d\n"
    "16 e30086ce5cb4d4823f309c00e838f3c8\n"
    "17 3072a06a5cf94e416d3e481cc146f527\n"
    "18 cb432c959124d000ea0e715bbf8499dc\n"
    "19 20b8b10fdf3e3a6963618e768123e1a0\n"
    "20 ae24c1e899c8737ae3eb7f270927e77d\n"
    "21 c84b400bc9bf8de0d01186d4bbd16116\n"
    "22 60a5116fb838d94407239b6475334843\n"
    "23 2c3ae67a561fb8a1a88945c4f180aeb2\n"
    "24 2d22177221f21c2a51ec3e0a62e41310\n"
    "25 3776e696c64c8dc84b79614711cc891d\n"
    "26 45e8e214c67e5e6844ce074ec989d660\n"
    "27 8b6697aaf59255693235b03e872d646c\n"
    "28 22153d4f8d07355f70fd1043d89faea8\n"
    "29 6d837875cace2fa05bfb4f8930fba865\n"
    "30 55aa3cc21f2548e3d3632c743c7d1375\n"
    "31 fd2ec3d8b61b46905b7063c7dbb8c856\n"
    "32 88d28b9d31d3b977b3d2efe9a423102a\n"
    "33 5d75406ec589bc3ba5d61c63c7a68d24\n"
    "34 cc4847fa338f81dac66c74832d5ac513\n"
    "35 8edcc4221f11dc9663392c84b9217ca6\n"
    "36 f5f60bb9620ea72aeb61bb51e0eadfc6\n"
    "37 6e866f1e61777320bbe0e29caa6264ba\n"
    "38 c637319a7ff40abd8a0c053ca38fe29a\n"
    "39 6d837875cace2fa05bfb4f8930fba865\n"
    "40 f337e52690223cfbc35b17b06da85d9d\n"
    "41 d21a286ecb8d0f756c14a2683546bd52\n"
    "42 c1df91279c49f5c17c0e5373d3df4a7f\n"
    "43 20b8b10fdf3e3a6963618e768123e1a0\n"
    "44 184d75930afda180ee5e9285a9c3ac32\n"
    "45 379ff4951b5aa9b883829bb0bb87d9da\n"
    "46 edfd91b7ae98184b818e658f90048971\n"
    "47 8edcc4221f11dc9663392c84b9217ca6\n"
    "48 ce5ebc9caebc12e09696be8b5c296dd8\n"
    "49 712ee772f7f2da486fbcbff32067a5d8\n"
    "50 1f15be1997e8711d9198077e249b8d1a\n"
    "51 6d837875cace2fa05bfb4f8930fba865\n"
    "52 91689bde37fa2d0abca59a346c3b0497\n"
    "53 124b4f2e541dec4fdb42983c7ea471e7\n"
    "54 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "55 2eeb4344ca1918973a2ca1e601db97a4\n"
    "56 38b266cd1c38715155700f79d99d389a\n"
    "57 c1df91279c49f5c17c0e5373d3df4a7f\n"
    "58 5f7c64808ccec14ad669ff1d1c8454d2\n"
    "59 bf2e79c3b644e82ab3d07ace5acb82e9\n"
    "60 b03f511b957d758feafdaa795f518cca\n"
    "61 74bff001a7b23884ecf88065920d642d\n"
    "62 be0d41e1afbc530610910a531de92fcd\n"
    "63 f87eaec7d1412d53cb057c142f8f0c10\n"
    "64 36b89735200ae90a3df523e66b253d91\n"
    "65 f5f60bb9620ea72aeb61bb51e0eadfc6\n"
    "66 c349e5bca2a1b7f779e934398120b38a\n"
    "67 2f7e37ea6ceddc973e8dabb9951ce242\n"
    "68 577770e2248e41fa55d1e8c56c7b982a\n"
    "69 da33866559857f7c8c8787abdf19681d\n"
    "70 10eb4b2f34a75a7b538f39299abb2a95\n"
    "71 8240d92a896996c1048eb5a207e43650\n"
    "72 701a6e112333e08aac5a06ac28967262\n"
    "73 55aa3cc21f2548e3d3632c743c7d1375\n"
    "74 d21a286ecb8d0f756c14a2683546bd52\n"
    "75 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "76 7583e63d65080991f3386311012089b8\n"
    "77 2396d42c1cc1b697b9f3e6e2b43ff853\n"
    "78 fd2ec3d8b61b46905b7063c7dbb8c856\n"
    "79 fbfde52f33c55d2d56b21a821e1c4ab6\n"
    "80 2947b29afbed46cb6a7aeecb1c15b642\n"
    "81 edfd91b7ae98184b818e658f90048971\n"
    "82 9b2210e55fb73e804b05d95f494705a2\n"
    "83 b989ac92f87f7425925738559311b9a9\n"
    "84 bb98d1a659db5183923b98c1d6e76342\n"
    "85 55aa3cc21f2548e3d3632c743c7d1375\n"
    "86 474cc737600e564681233aaa46965499\n"
    "87 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "88 cc4847fa338f81dac66c74832d5ac513\n"
    "89 74bff001a7b23884ecf88065920d642d\n"
    "90 2eeb4344ca1918973a2ca1e601db97a4\n"
    "91 fbfde52f33c55d2d56b21a821e1c4ab6\n"
    "92 8e900eee6b4fce600980f26e7d5f70ea\n"
    "93 edfd91b7ae98184b818e658f90048971\n"
    "94 7167c427382c72bd6727448a6981aca8\n"
    "95 f337e52690223cfbc35b17b06da85d9d\n"
    "96 6d837875cace2fa05bfb4f8930fba865\n"
    "97 3a222d4df92c76b069aa03f653401d0e\n"
    "98 731b1d2a7d289e024c82498148f635ea\n"
    "99 ce5ebc9caebc12e09696be8b5c296dd8\n"
    "100 5d75406ec589bc3ba5d61c63c7a68d24\n"
    "101 d96d5db44c10e7065242e2c41a9f1e91\n"
    "102 379ff4951b5aa9b883829bb0bb87d9da\n"
    "103 1a5aa6e4bc01d15a870090835b78940b\n"
    "104 ba22f91cb03242614a00cdf095a62a09\n"
    "105 c1df91279c49f5c17c0e5373d3df4a7f\n"
    "106 d21a286ecb8d0f756c14a2683546bd52\n"
    "107 cb432c959124d000ea0e715bbf8499dc\n"
    "108 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "109 edfd91b7ae98184b818e658f90048971\n"
    "110 8edcc4221f11dc9663392c84b9217ca6\n"
    "111 b03f511b957d758feafdaa795f518cca\n"
    "112 ff1d4139ce697848a492aa97d41a5862\n"
    "113 d5fd52ceb698b61734fc39332e86e4dd\n"
    "114 1ddd1736e34972f1a97e8b88a35ec575\n"
    "115 63bf21a5a73d5f26b7f92f3dcf2945a6\n"
    "116 c1e73c8ecf5c3edc678dd5a376643144\n"
    "117 d1597996fa17b421d0b882fec71cfd5a\n"
    "118 4ca6e1efeb2d8dc5ec08cfc521db72a1\n"
    "119 52615b576d6be028d978640911aa69de\n"
    "120 da33866559857f7c8c8787abdf19681d\n"
    "121 e5d225735a3310c3af82159f54820eb3\n"
    "122 e271e7b383e8fe9ac3b61d75795cb64a\n"
    "123 5b8f45e0ca229b7091e320c05a903c29\n"
    "124 ae24c1e899c8737ae3eb7f270927e77d\n"
    "125 2eeb4344ca1918973a2ca1e601db97a4\n"
    "126 1ddd1736e34972f1a97e8b88a35ec575\n"
    "127 ba22f91cb03242614a00cdf095a62a09\n"
    "128 0ecd5009636eed020bfdc02bf3d54266\n"
    "129 67e530c61febf83a3823082fc61bed95\n"
    "130 20b8b10fdf3e3a6963618e768123e1a0\n"
    "131 8db5a86d6247418ed36758cee7fb8d75\n"
    "132 aa9cafb145ac235b4e55b30e64d392bf\n"
    "133 38b266cd1c38715155700f79d99d389a\n"
    "134 a7e29ed6207af5851c6b6e31be766dfa\n"
    "135 700ef56fea4ffe4f15bbb722fd3bdb2c\n"
    "136 c349e5bca2a1b7f779e934398120b38a\n"
    "137 1ffa186f51b3f8df6ef7f16dd1c4de7f\n"
    "138 3072a06a5cf94e416d3e481cc146f527\n"
    "139 c9e645642aa22c58b423db7d6d985b14\n"
    "140 60397bb21e71c25c09582b50cc0438ef\n"
    "141 eb38a3d16e3925f153c7e62b5676de76\n"
    "142 eb38a3d16e3925f153c7e62b5676de76\n"
    "143 63bf21a5a73d5f26b7f92f3dcf2945a6\n"
    "144 dabb30dcdf1d901827b8042102a0b21c\n"
    "145 8e900eee6b4fce600980f26e7d5f70ea\n"
    "146 d50937c15d96a1724381c14759e4411d\n"
    "147 c84b400bc9bf8de0d01186d4bbd16116\n"
    "148 3ca2a354c868a329f01f7879a3faa913\n"
    "149 55aa3cc21f2548e3d3632c743c7d1375\n"
    "150 6d837875cace2fa05bfb4f8930fba865\n"
    "151 76e9b7524f29fdba371574e06a0f609e\n"
    "152 8db5a86d6247418ed36758cee7fb8d75\n"
    "153 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "154 050d0317c79bb7ec0299b5b6add019bd\n"
    "155 254fc5b9f774eff68075a0b94fe75e82\n"
    "156 701a6e112333e08aac5a06ac28967262\n"
    "157 faeee1b5233b7f7dbb9b03254b718df0\n"
    "158 64fe1683a25935ebccddfa585fc2675a\n"
    "159 45e8e214c67e5e6844ce074ec989d660\n"
    "160 89a537d7ae30422ef94915b64a47b9d6\n"
    "161 1140b931140b1b1ab6d6093688f09166\n"
    "162 6d837875cace2fa05bfb4f8930fba865\n"
    "163 b8ed5019a4c8a19c1b7263bc0a93bcfb\n"
    "164 88d28b9d31d3b977b3d2efe9a423102a\n"
    "165 cc6fe90ac54ebdd23cc917e96546fe76\n"
    "166 5d75406ec589bc3ba5d61c63c7a68d24\n"
    "167 524b5d3559d96991f75c824d2d3b369e\n"
    "168 f4d6c659b06144370c2065bf5bbbb475\n"
    "169 63bf21a5a73d5f26b7f92f3dcf2945a6\n"
    "170 c6b74a7d60cc97a32160937aee05d86d\n"
    "171 76e9b7524f29fdba371574e06a0f609e\n"
    "172 6d837875cace2fa05bfb4f8930fba865\n"
    "173 4ca6e1efeb2d8dc5ec08cfc521db72a1\n"
    "174 1ddd1736e34972f1a97e8b88a35ec575\n"
    "175 60a5116fb838d94407239b6475334843\n"
    "176 58a2f9e5df0cc1aa994a16b9787bee17\n"
    "177 da33866559857f7c8c8787abdf19681d\n"
    "178 2947b29afbed46cb6a7aeecb1c15b642\n"
    "179 5ad8bdbb8b22dab14e43b21bbd748ec2\n"
    "180 8b300c8b7d62ddd2daf1e0c15fdeb5b7\n"
    "181 c2fae0ef36ebb69daca3fd806c3febed\n"
    "182 3aeadc6aa107b3eb8d1c1f289806d2c2\n"
    "183 d21a286ecb8d0f756c14a2683546bd52\n"
    "184 55aa3cc21f2548e3d3632c743c7d1375\n"
    "185 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "186 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "187 ee6294e6c32722fc61728f336621040c\n"
    "188 5f7c64808ccec14ad669ff1d1c8454d2\n"
    "189 2d22177221f21c2a51ec3e0a62e41310\n"
    "190 e1e4bb3305eaeb50121993f1a9121833\n"
    "191 10003a95785e5c107d803b250c4ecf6f\n"
    "192 8240d92a896996c1048eb5a207e43650\n"
    "193 cc4847fa338f81dac66c74832d5ac513\n"
    "194 07efeb20a9614c0770bc32684bb10ecf\n"
    "195 fbce6247df18beb6e91568ae793a3046\n"
    "196 02944bb59933c8ffc325bb2652cede8c\n"
    "197 b1705df21cdcb2d0a5c9858e96eff5b2\n"
    "198 48c5379adf4fef8674618049394b5ffc\n"
    "199 53d8b9b3d831c5059344d0508421c1a3\n"
    "200 06e8f1324e5340fe186ba23b6064f7a2\n"
    "201 da33866559857f7c8c8787abdf19681d\n"
    "202 4b6e692e0ed8d0711a39d2861e603976\n"
    "203 3aeadc6aa107b3eb8d1c1f289806d2c2\n"
    "204 ce5ebc9caebc12e09696be8b5c296dd8\n"
    "205 0508387d9134cf033d2ca39505e1c208\n"
    "206 07efeb20a9614c0770bc32684bb10ecf\n"
    "207 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "208 8db5a86d6247418ed36758cee7fb8d75\n"
    "209 c989d255efec240296ae9ed8073599e1\n"
    "210 701a6e112333e08aac5a06ac28967262\n"
    "211 8240d92a896996c1048eb5a207e43650\n"
    "212 522e83413ffc2357f27e647bcb72914c\n"
    "213 aa9cafb145ac235b4e55b30e64d392bf\n"
    "214 94d64f3ceb88bfa1524fe73f763dd6b0\n"
    "215 2e66bfdb4bb0609c26cd9ac8de86bcf2\n"
    "216 6d837875cace2fa05bfb4f8930fba865\n"
    "217 eb4255c21191fdf4c244d6107bacc961\n"
    "218 7afd57ebeaa34a7f04094202a44dbe3b\n"
    "219 eb38a3d16e3925f153c7e62b5676de76\n"
    "220 edfd91b7ae98184b818e658f90048971\n"
    "221 066836a0160f48954a7759fb8e675025\n"
    "222 b03f511b957d758feafdaa795f518cca\n"
    "223 24ddabdaaa6e32f77acdfe6a994b43c9\n"
    "224 254fc5b9f774eff68075a0b94fe75e82\n"
    "225 f8535202f9cf2be89ed088f12eb11615\n"
    "226 2947b29afbed46cb6a7aeecb1c15b642\n"
    "227 4ca6e1efeb2d8dc5ec08cfc521db72a1\n"
    "228 4ca6e1efeb2d8dc5ec08cfc521db72a1\n"
    "229 20b8b10fdf3e3a6963618e768123e1a0\n"
    "230 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "231 2d22177221f21c2a51ec3e0a62e41310\n"
    "232 729e281338c7fe9b2faa97e23c9181d3\n"
    "233 3aeadc6aa107b3eb8d1c1f289806d2c2\n"
    "234 aa9cafb145ac235b4e55b30e64d392bf\n"
    "235 5f7c64808ccec14ad669ff1d1c8454d2\n"
    "236 f368e8c98af1283b18e5a839312d6ab0\n"
    "237 68aa4decf473038cbbf4473c16a735a3\n"
    "238 65611ac0ad063836bb51f01851d10520\n"
    "239 5ad8bdbb8b22dab14e43b21bbd748ec2\n"
    "240 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "241 4d77992cfcb725712066530ee0cb8267\n"
    "242 1ffa186f51b3f8df6ef7f16dd1c4de7f\n"
    "243 aa9cafb145ac235b4e55b30e64d392bf\n"
    "244 f4c22c0ecbc7c9d7c401ee55d813e3ca\n"
    "245 066836a0160f48954a7759fb8e675025\n"
    "246 48c5379adf4fef8674618049394b5ffc\n"
    "247 4177d2184d0dc886b8d2f6150188b950\n"
    "248 10003a95785e5c107d803b250c4ecf6f\n"
    "249 89a537d7ae30422ef94915b64a47b9d6\n"
    "250 1769ce832a56d7a70e4326c886f1c60b\n"
    "251 eb38a3d16e3925f153c7e62b5676de76\n"
    "252 f4d6c659b06144370c2065bf5bbbb475\n"
    "253 d50937c15d96a1724381c14759e4411d\n"
    "254 ae24c1e899c8737ae3eb7f270927e77d\n"
    "255 c377546d73b5485520fcd3b29797252e\n"
    "256 243b7f60615da48b64c77709e7865bf3\n"
    "257 066836a0160f48954a7759fb8e675025\n"
    "258 f5f60bb9620ea72aeb61bb51e0eadfc6\n"
    "259 6f2e752533fc491240c4ab33bee48247\n"
    "260 58a2f9e5df0cc1aa994a16b9787bee17\n"
    "261 6d837875cace2fa05bfb4f8930fba865\n"
    "262 d5a9686ef4ec63a86ee83e1a4f529c99\n"
    "263 4d77992cfcb725712066530ee0cb8267\n"
    "264 ce5ebc9caebc12e09696be8b5c296dd8\n"
    "265 8edcc4221f11dc9663392c84b9217ca6\n"
    "266 3aeadc6aa107b3eb8d1c1f289806d2c2\n"
    "267 379ff4951b5aa9b883829bb0bb87d9da\n"
    "268 edfd91b7ae98184b818e658f90048971\n"
    "269 066836a0160f48954a7759fb8e675025\n"
    "270 ce5ebc9caebc12e09696be8b5c296dd8\n"
    "271 d21a286ecb8d0f756c14a2683546bd52\n"
    "272 07efeb20a9614c0770bc32684bb10ecf\n"
    "273 379ff4951b5aa9b883829bb0bb87d9da\n"
    "274 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "275 bb752a784f5638713a223242c08a405d\n"
    "276 68aa4decf473038cbbf4473c16a735a3\n"
    "277 9c0f3bace686a1538e9e3fea8766c4e1\n"
    "278 cc4847fa338f81dac66c74832d5ac513\n"
    "279 cc6fe90ac54ebdd23cc917e96546fe76\n"
    "280 fd2ec3d8b61b46905b7063c7dbb8c856\n"
    "281 89006c23a2f8529cfb66c6cf89fc6bc9\n"
    "282 d615588d6897a8d58ae3bdf4e3678f94\n"
    "283 6d837875cace2fa05bfb4f8930fba865\n"
    "284 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "285 fecc7aab6354bbac2dffc42f7f1db4f4\n"
    "286 9d66449d1921939f57cdb5a68e9706c9\n"
    "287 10003a95785e5c107d803b250c4ecf6f\n"
    "288 963cd2e51091c51ef0a9f1081e8d47b1\n"
    "289 2d7ffb65915fef35288947c463d51bd6\n"
    "290 5ad8bdbb8b22dab14e43b21bbd748ec2\n"
    "291 c1df91279c49f5c17c0e5373d3df4a7f\n"
    "292 ee463299d1dd7402b7dfbba6a8178e07\n"
    "293 07efeb20a9614c0770bc32684bb10ecf\n"
    "294 68aa4decf473038cbbf4473c16a735a3\n"
    "295 834068bde64d14301861b1fdd17995d9\n"
    "296 dc7f67382620b3ac0afa2682d4a6feb3\n"
    "297 701a6e112333e08aac5a06ac28967262\n"
    "298 cdc5d665f5498ef1a65af260f2c84645\n"
    "299 2f7e37ea6ceddc973e8dabb9951ce242\n"
    "300 e22c22c211fe1d5feb45131ea7812e30\n";

// Unlike the first program, this one keeps vectors to 40 elements at most and spends its effort on
// many seeds, so that ties fall at many different positions.
TEST(ReductionResults, SeededTiesOfMaxAndMinGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{tiesProgram, tiesDigests});
}

// cumsum and cumprod of a variable run straight from its block into the
// result: N-d arrays along their first dimension, complex products, NaN and
// Inf, other classes through the copy as before.
TEST(ReductionResults, CumulativeOfAVariableKeepsShapeAndValues) {
  // The fourth page of the 2 x 3 x 4 array holds 19 20 21 over 22 23 24, so its second row of sums
  // is 41 43 45. In the complex product, (1+2i) * 2i = -4+2i. A NaN stays in the running sum to
  // the end, even past Inf and -Inf, and in the running product Inf * 0 makes the NaN that the
  // following 3 cannot remove. The characters 'ab' are summed by their codes: 97, then 97 + 98 =
  // 195.
  const e2e::Case cases[] = {
      {"x = reshape(1:24, 2, 3, 4); y = cumsum(x); disp(size(y)); disp(y(:, :, 4))",
       "         2         3         4\n        19        20        21\n"
       "        41        43        45\n"},
      {"x = [1+2i 3-1i; 2i 1]; disp(cumsum(x)); disp(cumprod(x))",
       "       1 +      2j       3 -      1j\n       1 +      4j       4 -      1j\n"
       "       1 +      2j       3 -      1j\n      -4 +      2j       3 -      1j\n"},
      {"x = [1 NaN 2 Inf -Inf 3]; disp(cumsum(x)); x = [2 Inf 0 3]; disp(cumprod(x))",
       "         1       nan       nan       nan       nan       nan\n"
       "         2       inf       nan       nan\n"},
      {"x = int8([1 2 3]); disp(cumsum(x)); x = 'ab'; disp(cumsum(x))",
       "         1         3         6\n        97       195\n"},
  };
  // Each script assigns x before using it, so the cases do not depend on their order.
  for (const e2e::Case& c : cases) e2e::expectWritesExactly(c);
}

// find of vectors of every density (none true to all true, the last element
// true), of logical, double with NaN, single and integer values, with and
// without a count: the positions of the true elements and nothing more.
TEST(ReductionResults, FindGivesThePositionsOfTheTrueElements) {
  // The reference answer is k(x): indexing 1:n with the logical mask yields the true positions
  // without calling find. The density p steps through 0, 0.2 and so on to 1, so seed 5 makes every
  // element true and seed 6 none; seed 42 has density 0 and then sets the last element, which
  // leaves a single hit at the very end. NaN is written only where x is true, so the expected
  // positions stay the same for d. Once ok is false the && keeps it false, and the output does not
  // say which seed failed.
  e2e::expectWritesExactly(e2e::Case{R"nvx(ok = true;
for seed = 1:60
  rand('seed', seed); n = randi(300); p = mod(seed, 6) / 5;
  x = rand(1, n) < p; k = 1:n;
  if mod(seed, 7) == 0, x(end) = true; end
  d = double(x); d(x & rand(1, n) < 0.3) = NaN;
  ok = ok && isequal(find(x), k(x)) && isequal(find(d), k(x)) && isequal(find(x > 0.5), k(x)) ...
       && isequal(find(single(d)), k(x)) && isequal(find(int16(x)), k(x)) ...
       && isequal(find(x'), k(x)') && isequal(find(d, 3), k(find(x, 3)));
end
disp(ok)
)nvx",
                                     "true\n"});
  // NaN and -Inf count as true while -0 counts as zero, hence 2, 4, 6. The value 2^40 has its low
  // 32 bits all zero, so a test of only half the uint64 would miss it. The space in 'a b' has a
  // nonzero code and is found too. With three results the matrix is walked row by row: 1 at (1,2),
  // then 2 at (2,1), then 3 at (2,3); walking down the columns would list (2,1) first.
  const e2e::Case cases[] = {
      {"disp(find([0 NaN -0 2 0 -Inf]))", "         2         4         6\n"},
      {"disp(find(uint64([0 2^40 0 1]))); disp(find('a b'))",
       "         2         4\n         1         2         3\n"},
      {"x = [0 1 0; 2 0 3]; [r, c, v] = find(x); disp([r c v])",
       "         1         2         1\n         2         1         2\n         2         3       "
       "  3\n"},
  };
  for (const e2e::Case& c : cases) e2e::expectWritesExactly(c);
}

// filter with one result writes its outputs over its own copy of x: the
// variable stays as it was, and the outputs equal those of the form with
// the final state, which writes a new array, in every class and shape, also
// when the engine's block has to grow in the middle of the call.
TEST(ReductionResults, FilterInPlaceGivesTheValuesOfTheFormWithState) {
  // The length grows from 200 to 28800, a multiple of 4 each time, so the reshape to four rows
  // works. For each shape and class the form with state runs first, then the form with one result,
  // and only then is v compared with the cell it came from, which shows whether either call wrote
  // over its input. Five coefficients mean order 4, hence the state of 4 values. The last call
  // multiplies a by 1i: real x then gives complex outputs, which do not fit in a real array, so
  // the imaginary part must not be all zero.
  const char* const program = R"nvx(ok = true;
for seed = 1:12
  rand('seed', seed); n = 200 * seed ^ 2;
  x = randn(1, n); x0 = x; b = randn(1, 5); a = [1 randn(1, 4) / 8];
  X = {x, x', single(x), x + 1i * fliplr(x), reshape(x, 4, [])};
  for k = 1:numel(X)
    v = X{k}; [y2, z] = filter(b, a, v); y = filter(b, a, v);
    ok = ok && isequal(y, y2) && strcmp(class(y), class(y2)) && isequal(v, X{k});
  end
  y = filter(b, a, x, randn(4, 1)); [y2, z] = filter(b, 1i * a, x);
  ok = ok && isequal(x, x0) && any(imag(y2) ~= 0);
end
disp(ok)
)nvx";
  // The local program hides the constant of the same name at the top of the namespace, so this
  // runs the script just above.
  e2e::expectWritesExactly(e2e::Case{program, "true\n"});
}

// y = cumsum(x) and y = cumprod(x) of a large real matrix make the result in
// y's own block: y undefined, of another size or of the same size, y = x's
// own variable, a global y, a heap that has to grow first; x stays as it
// was and the values are those of the form with a dimension, which takes
// the general path.
TEST(ReductionResults, CumulativeStoredStraightIntoTheVariable) {
  // The lengths run from 90000 to 180000. NaN and -0 are planted in x, so same compares dumped
  // text: by ==, NaN would differ from itself and -0 would equal 0. The matrix m drops the
  // remainder to fill 7 rows: at seed 1, 90000 mod 7 is 1, which leaves 89999 elements in 12857
  // columns. The statement x = cumsum(x) destroys its input, so its reference is computed from the
  // copy x0. After the loop x0 still holds the vector of seed 4, which the global case uses.
  const char* const program = R"nvx(same = @(a, b) strcmp(dumpvar(a), dumpvar(b)); ok = true;
for seed = 1:4
  rand('seed', seed); n = 6e4 + 3e4 * seed;
  x = randn(1, n); x(randi(n, 1, 3)) = [NaN -0 Inf]; x0 = x; m = reshape(x(1:n - mod(n, 7)), 7, []);
  clear y; y = cumsum(x); ok = ok && same(y, cumsum(x, 2)) && same(x, x0);
  y = cumprod(x / 2); ok = ok && same(y, cumprod(x / 2, 2));
  y = zeros(1, 3); y = cumsum(m); ok = ok && same(y, cumsum(m, 1)) && isequal(size(y), size(m));
  y = cumsum(x'); ok = ok && same(y, cumsum(x', 1));
  x = cumsum(x); ok = ok && same(x, cumsum(x0, 2));
end
global g; g = cumsum(x0); ok = ok && same(g, cumsum(x0, 2));
disp(ok)
)nvx";
  // One flag stands for all the comparisons. To find a failing one, print ok after each statement,
  // as the result alone tells neither the seed nor the form.
  e2e::expectWritesExactly(e2e::Case{program, "true\n"});
}

// y = filter(b, a, x) of a large real matrix filters x's block straight
// into y's: y undefined, of another size or the same size, x = filter(b, a,
// x), a global y, columns of a matrix, a column, coefficients to normalise,
// orders above and below the register limit; x stays as it was and the
// values are those of the form with the final state, which takes the
// general path. Complex coefficients and a single x take the general path.
TEST(ReductionResults, FilterStoredStraightIntoTheVariable) {
  // The seeds give b 4, 7, 10 and 13 coefficients and a 10, 7, 4 and 1, so the orders are 9, 6, 9
  // and 12, and seed 4 has no feedback at all. The leading a is -3, -1, 1 and 3, so all but seed 3
  // need normalising. The state of 12 zeros in the global case fits the order left by seed 4 and
  // must change with these formulas. The helper bits compares raw patterns, which tells -0 from 0
  // and lets equal NaNs match; joining real and imaginary parts gives an even count, so singles
  // also pack into uint64.
  const char* const program = R"nvx(bits = @(v) typecast([real(v(:)); imag(v(:))]', 'uint64');
same = @(a, b) isequal(size(a), size(b)) && strcmp(class(a), class(b)) && isequal(bits(a), bits(b));
ok = true;
for seed = 1:4
  rand('seed', seed); n = 65600 + 7 * seed; nb = 1 + 3 * seed; na = 13 - 3 * seed;
  b = randn(1, nb); a = [2 * seed - 5, randn(1, na - 1) / 8];
  x = randn(1, n); x(randi(n, 1, 3)) = [NaN -0 Inf]; x0 = x; m = reshape(x(1:n - mod(n, 7)), 7, []);
  clear y; y = filter(b, a, x); [y2, z] = filter(b, a, x); ok = ok && same(y, y2) && same(x, x0);
  y = zeros(1, 3); y = filter(b, a, m); [y2, z] = filter(b, a, m); ok = ok && same(y, y2);
  y = filter(b, a, x'); [y2, z] = filter(b, a, x'); ok = ok && same(y, y2);
  y = filter(1, a, x); [y2, z] = filter(1, a, x); ok = ok && same(y, y2);
  y = filter(b, 1i * a, x); [y2, z] = filter(b, 1i * a, x); ok = ok && same(y, y2);
  y = filter(b, a, single(x)); [y2, z] = filter(b, a, single(x)); ok = ok && same(y, y2);
  [y2, z] = filter(b, a, x); x = filter(b, a, x); ok = ok && same(x, y2);
  x = x0;
end
global g; g = filter(b, a, x0); ok = ok && same(g, filter(b, a, x0, zeros(12, 1)));
disp(ok)
)nvx";
  // In the case that assigns to x itself, the reference y2 is taken before the assignment, since
  // afterwards the input is gone. Reversing those two statements would filter x twice and compare
  // different things.
  e2e::expectWritesExactly(e2e::Case{program, "true\n"});
}

}  // namespace e2e_reduction_results_test
