// End-to-end: the natives that visit the elements of cells and structs
// give exactly the values they gave before they were made linear. 200
// seeded cells of strings (non-ASCII, empty, repeated), of mixed classes,
// nested cells and empty elements go through sorting, the set functions,
// map, cellfun, arrayfun, joins that convert, fieldnames, struct2cell and
// deletions; each seed's results are dumped by dumpvar and printed as the
// digest of that text. The digests were written by the engine as it was
// before those natives changed.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_container_results_test {

const char* const program = R"nvx(for seed = 1:200
  rand('seed', seed);
  n = randi(12) - 1;
  t = cell(1, n);
  for k = 1:n, t{k} = pickText(randi(5) - 1); end
  if n > 3, t{end} = t{1}; t{2} = t{1}; end
  m = cell(1, randi(10));
  for k = 1:numel(m), m{k} = pickValue(1); end
  x = cell(1, randi(8));
  for k = 1:numel(x), x{k} = round(rand(1, randi(2)) * 50); end
  R = {};
  R{end + 1} = tryIt(@() sort(t));
  R{end + 1} = tryIt(@() sort(t, 'd'));
  [a, b] = sort(t); R{end + 1} = {a, b};
  [a, b, c] = unique(t); R{end + 1} = {a, b, c};
  R{end + 1} = tryIt(@() ismember(t, t(1:2:end)));
  R{end + 1} = tryIt(@() setdiff(t, t(1:3:end)));
  R{end + 1} = tryIt(@() union(t, {pickText(1), ''}));
  R{end + 1} = tryIt(@() intersect(t, t(2:end)));
  R{end + 1} = tryIt(@() upper(t));
  R{end + 1} = map(@(v) class(v), m);
  R{end + 1} = map(@(v) numel(v), m);
  [p1, p2] = map(@(v) deal({v}, v), m); R{end + 1} = {p1, p2};
  R{end + 1} = tryIt(@() cellfun(@isempty, m));
  R{end + 1} = arrayfun(@(v) v * 2, 1:n);
  R{end + 1} = joinAfter(int8(3), x);
  R{end + 1} = joinAfter(single(3), x);
  R{end + 1} = joinAfter(true, x);
  R{end + 1} = joinAfter('q', t);
  R{end + 1} = joinAfter(int16(1), m);
  if n > 0
    names = cell(1, n);
    for k = 1:n, names{k} = sprintf('f%d_%d', k, randi(9)); end
    names = unique(names);
    s = cell2struct(m(mod(0:numel(names) - 1, numel(m)) + 1), names, 2);
    R{end + 1} = fieldnames(s);
    R{end + 1} = struct2cell(s);
  end
  y = m; if numel(y) > 0, y(end) = []; end; R{end + 1} = y;
  y = m; if numel(y) > 1, y(1) = []; end; R{end + 1} = y;
  y = m; if numel(y) > 3, y([2 3]) = []; end; R{end + 1} = y;
  z = [x{:}]; while numel(z) > 2, z(end) = []; end; R{end + 1} = z;
  z = [x{:}]'; if numel(z) > 2, z(1) = []; z(end) = []; end; R{end + 1} = z;
  z = [x{:}]; if numel(z) > 4, z([1 3 4]) = []; end; R{end + 1} = z;
  z = [x{:}]; z(z > 25) = []; R{end + 1} = z;
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end

function s = pickText(kind)
  % A short text: ASCII, Latin, Greek, arrows and CJK, or empty.
  pools = {'abcXYZ019 _', [228 246 252 223 233 200], [945:955], [8592:8599 8364], [20013 25991 26085 26412]};
  len = randi(6) - 1;
  if kind == 0, len = 0; end
  p = pools{randi(numel(pools))};
  s = char(p(randi(numel(p), 1, len)));
endfunction

function v = pickValue(depth)
  k = randi(9);
  if depth > 1 && k == 9, k = 1; end
  switch k
    case 1, v = pickText(randi(4) - 1);
    case 2, v = round(100 * rand(1, randi(3) - 1)) / 4;
    case 3, v = int8(randi(200, 1, randi(3)) - 100);
    case 4, v = single(rand() * 1000 - 500);
    case 5, v = rand() > 0.5;
    case 6, v = [];
    case 7, v = uint16(randi(60000));
    case 8, v = {};
    case 9
      v = cell(1, randi(3));
      for q = 1:numel(v), v{q} = pickValue(depth + 1); end
  end
endfunction

function r = tryIt(f)
  try
    r = f();
  catch
    r = ['error: ' lasterr()];
  end
endfunction


function r = joinAfter(a, c)
  try
    r = [a c{:}];
  catch
    r = ['error: ' lasterr()];
  end
endfunction
)nvx";

const char* const digests =
    "1 f9b87d40afe25abfc1a0f8e0beee1aab\n"
    "2 b32cf39309fd283448ab6eaade3874dc\n"
    "3 806f6c854215121cf3e399ec0136b02f\n"
    "4 7055bc994709c88235546230728989ef\n"
    "5 666ded9b13fb31ba24734c63253787e1\n"
    "6 9b67809390b2873d41bd722302c2febd\n"
    "7 ed8d7553d5e2895be99c3473612e50f7\n"
    "8 de39cb2b9d022770066368e1fefd2b1f\n"
    "9 0ffc00dfa8bef9b90f4eabbbc9e1fc47\n"
    "10 380686eebe9332f2b3143621f2b6fa15\n"
    "11 086c1d3a8c6fdeaa239c51bcafa7ee3f\n"
    "12 b527dbe15f24ac65319db72b26e40c15\n"
    "13 9266f513294245fd02d35a6b9cbc59fd\n"
    "14 7f074089192bdf0fb561174a2101bd0f\n"
    "15 4e0b9a56e4eb3a3f5c50ce8017ccd526\n"
    "16 f77cf64f0c6a44eefbe6fbd0044461f9\n"
    "17 3d57bb25b34bca512ab624d793356577\n"
    "18 dbb3d84ccabaaf503876472c81438201\n"
    "19 f3190f8a4399745fd13ccca4f4bb2eff\n"
    "20 47df9044bfd3bce9f4027d6d3bdd7fd8\n"
    "21 db49c89a7e9f4e5843d7146cf103255d\n"
    "22 02c5b951995e1217032719e6f6a01b45\n"
    "23 7c850e4820694be773263b897bdfd3f3\n"
    "24 55673ef41f35e29c35663388d205eca5\n"
    "25 6ba3fd60e6b5b100513ca6b0ef0d7d34\n"
    "26 aeb4f40c07f51f4a77f41d751fec0f20\n"
    "27 20f435ab7bdd61985918b216f827b4d1\n"
    "28 eeef2eaaf209de49d8bd823083326d7e\n"
    "29 be6135e9d4183745fe2a335acb50e885\n"
    "30 147f5fc86d61951a261d93a9a9a8254f\n"
    "31 f2f4dc5716b03630ba24f922ee5a1943\n"
    "32 35fa087c13ac8e5564b48e8d28c3f00c\n"
    "33 23aa3f11d3ed57f40869d2727efcbcf5\n"
    "34 5230dc30385832491d45587ab17698c3\n"
    "35 2a5f5b760fee480fdd519a660c18f07b\n"
    "36 f345a2c6d8220331339b92eb897447aa\n"
    "37 775085f43c23e6b774fee3221795bbe4\n"
    "38 245a8b14f576b99147c9310a0b79a47b\n"
    "39 92b7ff9fdbee49d7858085a647da3e94\n"
    "40 39e26ea91ec386108395858928aeeb22\n"
    "41 73087179adcbf6c0a9440f0eff1146f9\n"
    "42 e53cd08873b1b6d5554950c8e30d3845\n"
    "43 81f376147202b186619d91be92bd9dbb\n"
    "44 45c56885118f6f4ce91d8fe2cf6199dc\n"
    "45 4912fabe67a23a347afd4d87881eb5c3\n"
    "46 9ecefd93cd4e4fee79eca6980148e28b\n"
    "47 072e7f57b3fa3f81972185bfd7b8530e\n"
    "48 46a707b8d96f73939543a3c3f09d594b\n"
    "49 462ca734131f0b8de0bd7b5b2ef8be2c\n"
    "50 c69f6acde18c858f7e447943b7a84a7f\n"
    "51 b0c304991bff9c44fa52fc3d4d9f81f6\n"
    "52 f42fd69ad1d3fc48d6d314a8d3560884\n"
    "53 60ed6ae269a47dac649904719980c7e3\n"
    "54 10cab787a96fcfe81fe9469f26f734d0\n"
    "55 7447df8530ec562348cdd0a708e5ca06\n"
    "56 6d54659b6cf7a5b37ae21788d459f780\n"
    "57 6a963e5f4459db7f5fca31b596fb5b84\n"
    "58 f0bfc3a8e1df5fb8b8959f280d3f02fe\n"
    "59 02ce88c21cf85d063f391d096b1179df\n"
    "60 e275bae181b79b8158b172fce3a53246\n"
    "61 04b26b2df1dee3a74af1c4c054112aea\n"
    "62 5c1f12ebab03d5434dd05dc9686dd5e8\n"
    "63 56a7f6ba267988436bdc3502286d8367\n"
    "64 bda93b3fb8a771b321fd62be010e8e4f\n"
    "65 0929ccde94e441b8f310ad1c67688aca\n"
    "66 f41153ca9253e998137343bdcd8307eb\n"
    "67 98908cb93030273ed4d57e200fcec801\n"
    "68 dbd947aceed28d921ee620b8f9c9be4f\n"
    "69 a59c711cf4848fcabedd6d5dbf5711ef\n"
    "70 2d734dac55c350e966f6a796621fdb8e\n"
    "71 895e9176e646f9b7e7b3007349822e18\n"
    "72 9b732da7d1b01a65861dcd8d1bce5969\n"
    "73 6d63910c1c5da47baa4d5adee569758a\n"
    "74 cf322dc0d1ed33124261fb2dd1412585\n"
    "75 8576fb6f8b2d1518a715737db22fd766\n"
    "76 4b66270e3ee9f9c32b4b7e4ec242f2f3\n"
    "77 590925bd3bc62a85ee6f461a00798c0f\n"
    "78 03401cd89de2750be47a0085c53d549c\n"
    "79 f6ee77e026b2822ebac5fc0af5873b0f\n"
    "80 2866e1d891857d3eca549ebdb1c53968\n"
    "81 1ecac534f0d42f13ccdb3a6882a62185\n"
    "82 9e3d5bd0206ec3f561ad877761de7e50\n"
    "83 3adfc1c50f4680c7da5bbcbcd48848df\n"
    "84 89d8713a8d9675e621bd529723bb3fc4\n"
    "85 4f6b8a9197e2747dce7391e2c512679b\n"
    "86 263d16026e84590b331f80ea6854d6a4\n"
    "87 3d85c8ce7ea375e6756855c573790a97\n"
    "88 ac35d796fea94a897055019970ac4ff4\n"
    "89 03dada5d6ff024aa6cc8d5e136a440a6\n"
    "90 3b9b49532baf9bebaa16e45fcbc80851\n"
    "91 9aa32c57f0c6464ab20ef8a84c824803\n"
    "92 26313b4130a0678683f683b488ac91eb\n"
    "93 6166ec509e69f81e30fd4c8371ccb672\n"
    "94 68451ad528019c13c349505d81b8cd60\n"
    "95 0d89450d7d3b82b934813680e201d155\n"
    "96 3738d0552f377fea089012c966858f95\n"
    "97 20c1bbc98eb129638db0297a344f3e0e\n"
    "98 03aa936fe8181414fb1c92a6722b5008\n"
    "99 537a1277324032d2aa3a93edefbc7b29\n"
    "100 e946b5ba4ade450995f79b202ad9718e\n"
    "101 03ed3f7fc542c2bba51a6c1b02eeff5e\n"
    "102 6078a1deb74ea79e079c96f1329feca0\n"
    "103 fa5f6a3756de1db88ad3bccf70f84262\n"
    "104 99912cf66268eb048837d4507e817517\n"
    "105 fa139ac4c50df4a543cbaa452d5cc3a5\n"
    "106 d98b3d7e94929a2d42fa30f5f033acf9\n"
    "107 48f825c6992fe1ab683a4e2b2371444a\n"
    "108 59b4302e417278a31b0113faab8b6ba1\n"
    "109 131626de28d380317a338ecff9b2be99\n"
    "110 83cac8b5ff63947f8b5590b8edddc5b8\n"
    "111 048612ef7862991ce4770f7095e883c5\n"
    "112 77648bc1c860969e6025f5487bf49d4f\n"
    "113 3e7ee76b75c15e6a06c22822541423f3\n"
    "114 e6de330a1a01368e17c2c3579ef18e30\n"
    "115 aa6bb776d75f0473a63059d26e0978b3\n"
    "116 13f1a2fa98267f1fff65b5402765e550\n"
    "117 5ed7d131b99be2fd73c66dfca91b34d7\n"
    "118 3257b20372ac463b44cbbb28b22ad76d\n"
    "119 6e706ac0b88a0b7e57475ee1d0a2eaca\n"
    "120 acc37795ddeac3f2cdb92ecc00846616\n"
    "121 d228a4e999dc06433842cc8c501d757f\n"
    "122 d4c0baf2d143f65fa337c92d2b4e7ceb\n"
    "123 1918686d0514910cd8c70ca0376b0719\n"
    "124 700e4aecfa1ac96f2aa05bd7dd8f2375\n"
    "125 0a2baaa48450b0533f99a0e08ae7d6af\n"
    "126 447924adadeb17dbe309c884f86f5c61\n"
    "127 3b6783dcebe0096d89339830c7bbd431\n"
    "128 b5846473eab842435f147e44d8776907\n"
    "129 938a2f521b98fc36a212d76a7a512348\n"
    "130 adad5e05b69e5354d947d6c99a6db257\n"
    "131 2dc163f466f41765f3bf139bf188380d\n"
    "132 31cc32469b8af5ab67aedf02919857e7\n"
    "133 a7d2262112900dfc53e8c263024e61fc\n"
    "134 bb907fa23e23f47432680080c3de3ea1\n"
    "135 28ea39b2600ee5114a9de1b060c11469\n"
    "136 ea83075a44f3b39573964c64bf236a78\n"
    "137 7ec1fb0c62817426f4afbedca13f222f\n"
    "138 5aa43de3a55b92e79bc1fb265e467be9\n"
    "139 baf03e322a0da27ed907f6f18b2c580c\n"
    "140 7ae693ec7ed9f38ef02813759d75780e\n"
    "141 c05746b9cec55c14a3c21c14c729598d\n"
    "142 a639a8d58f88bdcbe63a9e7451900de3\n"
    "143 0d98d1e22f38b2b6c6ddcd812edac64b\n"
    "144 f8f75fff456cb1ee9bcdfdf42b48d7c1\n"
    "145 1ea4e063cedaef1a5eb2690cec9dd5e6\n"
    "146 e6a6fda5f048991e1225bdfeac5096a0\n"
    "147 79f09bd14106cbc65d66a42078471847\n"
    "148 17ae665c9335b53d9d8104b2bea0953b\n"
    "149 71270b9362c09cf59ce960dcfa475040\n"
    "150 6fc8334aa07a5ed87ad397498442b70c\n"
    "151 a2127d7e1d9823c56dba7cd055560f96\n"
    "152 ef4a5f956baee2e2d3242e92766f748b\n"
    "153 c59ba6daebea24f0bd946445b96feb69\n"
    "154 66593651e91e6318ea02c3c2bb7932ea\n"
    "155 75d49857be734f2399f3949b2ad7d7e8\n"
    "156 f3f8b69b99733fe58be7f4e9c272fd6a\n"
    "157 a6253f6cc7440ad5436cfe39b478d71c\n"
    "158 0186b6ca43128f3b4e933303c0da6bcc\n"
    "159 034a96a1b44a9361fc9745cc53caa166\n"
    "160 6716c76dcd1cf7021c1981979fbe9ed7\n"
    "161 6afdbb05adc11fcf778858870f8c0484\n"
    "162 e86fe9259862e8c5c98aa68eb441ec87\n"
    "163 89d67c7c6aa734d1a89767e3e2ff372e\n"
    "164 8be93689e02775a1c4e05037950109f8\n"
    "165 8f28b87a8a147f6384aaaf1ae6f0cf8d\n"
    "166 37e0c332fe696368bf31f74c87fc8175\n"
    "167 6b6e7def29f7b991c2710a5d71b4421f\n"
    "168 cb1f183e7bb1b02701357fc206a18edc\n"
    "169 5c2d87367d1299a56a7c26cbe5b24113\n"
    "170 1668fa76a9534dc3905a6afcf61e5cc0\n"
    "171 7115a9ede8d50864f90a54c46b4eff69\n"
    "172 27bbb96334ade11256364de2dfcc5a5e\n"
    "173 4d1bf463ea83645ed3d128a300ec1130\n"
    "174 3aa6bd7bf3be2f2f3b61ea4b6a462af2\n"
    "175 5d603a0eb5468294e13c959315c2bb7f\n"
    "176 fa4f95d0c1f08742fd6eaa0a23999a75\n"
    "177 ed6cf22ebb9a0c53a7f1d36fca0c3001\n"
    "178 8b0d2da09b262bfc82759a61276ca2cb\n"
    "179 d309121a7c3ef27c2d03b6a4ea871030\n"
    "180 9696e60997fb390def025311df35c8fd\n"
    "181 ce22c84804e5970ba6674a59c4dc105b\n"
    "182 58d09b610f93ea64e0b04714118c5e19\n"
    "183 cc25729479bf3c304ff865833804d1de\n"
    "184 3aff43bad6d991cb3f278ee04162d34e\n"
    "185 0b40376b5991c96f5160e70251728428\n"
    "186 fb07c95eb8806d9cc3f824e87b01858b\n"
    "187 84ff16938a121401d3411c026cbebdf4\n"
    "188 6d66332937e7dc27799d01c88d27aed1\n"
    "189 8a22ef9d2431fefcac6227f4673316b0\n"
    "190 b4890dcc8558288b9e08cea7bd22a344\n"
    "191 2f08e633005277c4eeb0f2e6b4bbf5b6\n"
    "192 3d9249360850a175cb2d28b26dc4d148\n"
    "193 c23be9b4ab5a4a85cefe48b9d92c281c\n"
    "194 fe440258e68d3be6437eb4e065682700\n"
    "195 89889319be9471783389af6333b47f05\n"
    "196 7c97f90e6cb1074d70f8df3b63846faa\n"
    "197 323327b2dea44db752b3be39c20672ec\n"
    "198 4a9331a929637d6e9ba06e199ac1a733\n"
    "199 6b6cc5d3eb14d9587f762868b2b1e751\n"
    "200 472b911d3e0f28110c5ed9cea019bf4d\n";

TEST(ContainerResults, SeededCellsGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{program, digests});
}

// The same for structs: 100 seeded structs of non-ASCII names and mixed
// values through orderfields with a permutation, a list of names, another
// struct and bad orders, rmfield of several names, struct arrays and
// nested structs dumped, map with several outputs, cells indexed backwards
// and emptied from the end.
const char* const structProgram = R"nvx(for seed = 1:100
  rand('seed', seed);
  n = randi(9);
  names = cell(1, n);
  for k = 1:n, names{k} = sprintf('%s%d', char(96 + randi(26, 1, randi(3))), k); end
  vals = cell(1, n);
  for k = 1:n, vals{k} = pickValue(1); end
  s = struct(); for k = 1:n, s.(names{k}) = vals{k}; end
  R = {};
  R{end + 1} = s;
  [~, p] = sort(rand(1, n));
  R{end + 1} = tryIt(@() orderfields(s, p));
  R{end + 1} = tryIt(@() orderfields(s, names(p)));
  L = {names{p}};
  [o, q] = orderfields(s, L); R{end + 1} = {o, q};
  R{end + 1} = tryIt(@() orderfields(s, orderfields(s)));
  R{end + 1} = tryIt(@() orderfields(s, p(mod(0:n - 1, max(n - 1, 1)) + 1)));
  R{end + 1} = tryIt(@() orderfields(s, [L(2:end) {'zz'}]));
  a = repmat(s, 1, randi(3)); R{end + 1} = a;
  R{end + 1} = {s, {s, a}, struct('in', s)};
  [u, v, w] = map(@(x) deal(x, {x}, numel(x)), vals); R{end + 1} = {u, v, w};
  [u, v] = map(@(x, y) deal({x, y}, y), names, vals); R{end + 1} = {u, v};
  R{end + 1} = rmfield(s, {names{p(1:2:end)}, 'zz'});
  R{end + 1} = rmfield(a, {names{1}});
  R{end + 1} = {vals(end:-1:1), names(n:-2:1)};
  c = vals; while numel(c) > 1, c(end) = []; R{end + 1} = c; end
  c = names; for k = 1:numel(c), c{end} = []; c(end) = []; end; R{end + 1} = c;
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end

function v = pickValue(depth)
  k = randi(8);
  if depth > 1 && k == 8, k = 1; end
  switch k
    case 1, v = char([97:99 228 946 8364 20013](randi(7, 1, randi(4) - 1)));
    case 2, v = round(100 * rand(1, randi(3) - 1)) / 4;
    case 3, v = int8(randi(200, 1, randi(3)) - 100);
    case 4, v = single(rand() * 1000 - 500);
    case 5, v = rand() > 0.5;
    case 6, v = [];
    case 7, v = {};
    case 8
      v = cell(1, randi(3));
      for q = 1:numel(v), v{q} = pickValue(depth + 1); end
  end
endfunction

function r = tryIt(f)
  try
    r = f();
  catch
    r = ['error: ' lasterr()];
  end
endfunction
)nvx";

const char* const structDigests =
    "1 499be5ce076722c60dcdb4bf29d04feb\n"
    "2 7172c19f4e97cd8ac057a8d971bacded\n"
    "3 0108b3e418a05ece4c2f6db455483107\n"
    "4 777117a138a852a6e52723d34c93faae\n"
    "5 2b56504edfbcd29017d223e737f4dd64\n"
    "6 7f0958d94527163979ddca4369751f40\n"
    "7 323d41cb6d37838c3314f9a948bf75df\n"
    "8 3ba028ee6c22aa1dff5bc6df34e1b1f9\n"
    "9 a1d88ba8c504bb9da334ef880b75c7b2\n"
    "10 69a3619e57c64b9cefbdd003c9b89197\n"
    "11 6665105536212d0a1eece067197b769c\n"
    "12 f22f974988f7e1948ea909aef912c99c\n"
    "13 db24ba69048c0fc6431c3a5e769e4316\n"
    "14 4c74b4a8c8293845011b89d439627339\n"
    "15 1a4a132d9fa74f7b985ce347bcbf638b\n"
    "16 00f0fdb6182ae937780766b007e3c9cb\n"
    "17 e7a2b7f3e7bdf1d0fa5cf2a91d370f58\n"
    "18 15a9e84af062e00af25d69af5c87b1ee\n"
    "19 4b2bf8aeca684f3c364a25a143507508\n"
    "20 277457b75f61cf7726768d708136f818\n"
    "21 89280ac442962e97cd39c240bd451be3\n"
    "22 9ee2dd196df3afc47f4e7f1f8678d7c9\n"
    "23 a7040d5c4683ad0ee6870146de393919\n"
    "24 9f7a5cc2572af52828a750e4c943df4f\n"
    "25 4102dc60a0cf14e11adff16c30e6220c\n"
    "26 a2ca04fea74dcd8ae4c97030abcc5ed4\n"
    "27 94236d9cb8675ae90af9e9fcd44a9940\n"
    "28 35382a7cc7f5808d8ce4972309b71eb6\n"
    "29 15039271acbe1c1c6a0f969fefbad98b\n"
    "30 87813902a4edaa6688a466a5839c8b62\n"
    "31 6ff3ac98f2dcc67ab5a872aafaefa46c\n"
    "32 a8af75826f1059435ed64a793698e3ae\n"
    "33 f11fb55b3046a04e2643a2cee6036f00\n"
    "34 12fd054e532a1a93c609710e6bed129e\n"
    "35 f770fd72dae5823c2b30523510dc75ff\n"
    "36 f463d7c44895f047ead3d1b39886265d\n"
    "37 a7720c6d13de2a9e177a2f66ad9a8316\n"
    "38 ce762d85b5e81944f0c044f7eeb7489e\n"
    "39 223155c15e684a24e800d977063e2d37\n"
    "40 4a78abdfdb3156542f0d15e7fef519fc\n"
    "41 d7175c09f74c60f2c9a10777caf309ce\n"
    "42 026b749b518eb20dc582cf22c9267211\n"
    "43 a25912b4ebdc28c1a5bb182685208bc4\n"
    "44 ebefb04aa4c9dbcb27923bbd005d1a38\n"
    "45 22b350d76fb743361b2305ba0e645d82\n"
    "46 f4d849f49803ec21fc1cfcc1bfd06501\n"
    "47 138cf96f4f335a333390df17c441d78c\n"
    "48 505bd16608823dcac380d13b56319d46\n"
    "49 8425b87cb233621fd0e0f79d4ab1c086\n"
    "50 4d635ff0415af2d189663716c00d9ec7\n"
    "51 e7d1b0c78fd60b8c251b903686f25a45\n"
    "52 5435d95947eba0957e94722a04c5449d\n"
    "53 2a6f5d0a69ac1dbe11ca3bd8a521ce43\n"
    "54 d74d91123037c03807dbdb01ca3a5b0d\n"
    "55 5a19f92162704c40796b8bb807d908e1\n"
    "56 250996c406a1b8f10924e3a38d27e91e\n"
    "57 3d0d57ff278770e467b13dc74b837544\n"
    "58 7a93c41dd485880468ea7593251c5a6c\n"
    "59 962f40159a816abbec8c408626ab9eb0\n"
    "60 39dc2d73e59a3a0cef149af7c9e3a5c0\n"
    "61 e6d763ac6732209d89aeff4f4ca4f5f6\n"
    "62 5f63a7f8dc12b3c8461c5e72ec13eded\n"
    "63 a40f6714e216d63994d788f5f43a0a1d\n"
    "64 fa98142fbb74ff880f917cf378233421\n"
    "65 93ac8c1c2b9fad0d0cf8bed0ae975519\n"
    "66 805d0d7740153d22a4d3832efb004180\n"
    "67 e272636ebaa89b8a8253280c9c2b28d2\n"
    "68 add28bf6d9c36e49d843f380a1a88ce3\n"
    "69 d39474f6605d0c07b713ba23648d5bba\n"
    "70 6d7a28bb9a3361708b09c11e5267b895\n"
    "71 005a77f6a54427064972ea8b22a11d13\n"
    "72 e21370d1401a911878101691feae8307\n"
    "73 757ceb146ec0760075992a436e0132a6\n"
    "74 d0bfd04f349ea96b056d90bdc7255d8f\n"
    "75 e03a0cf3447f6e17b8dc35d9a50bc10b\n"
    "76 55354fa3f158e7d658228979a9c4c8db\n"
    "77 0d51e71c4b946c30ec04714357f4b90c\n"
    "78 0b9e5c2e0e9d4bdd3e5c6ea9a1317fa5\n"
    "79 1c848de7350c351658e7ba3566f5327b\n"
    "80 7ec6269d08b40b5c085c2771a5949b7b\n"
    "81 580adb80b649a89c517b5f2efd9b639f\n"
    "82 5b5c8b22bb92efe4338c7a043d89c2d5\n"
    "83 7aaf7bc511e633024dc6fcfd934e971f\n"
    "84 ba27748f6b0871c573c15d4e53f7e4d9\n"
    "85 1013321c042ac716b67eb012bb9b0a68\n"
    "86 c1f52dbe67452a98d53c6bfb9ee70bcf\n"
    "87 5214d8c9f9e49a4088029124e4b95ee7\n"
    "88 9872a9fa44d05d91e019dddcb00f6476\n"
    "89 e9f73b203d3af16e016b7b5832035781\n"
    "90 2acdde38dc9ae0f2d266e98401b0b83e\n"
    "91 9dde740669b1911b739cdcb1a1d75307\n"
    "92 f757aea8b8d41932252589ca009f2b3f\n"
    "93 ecde05ac9cf86610b45f6d64ddc8a35f\n"
    "94 adeda9d53705bb454efb4561b1053ff6\n"
    "95 1827df3d7e27ea7243bda907f2d7bdf9\n"
    "96 642ed617a083140f490330667d5b865a\n"
    "97 13c9da15724083ec822b60c1da9ccbe6\n"
    "98 65809295691c3e78f2801e4bfa47a487\n"
    "99 5d14137c3c12f2db61b769204f491019\n"
    "100 e5f56ef8a7771eba0989ac7e94cc15a7\n";

TEST(ContainerResults, SeededStructsGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{structProgram, structDigests});
}

}  // namespace e2e_container_results_test
