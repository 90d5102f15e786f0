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
// struct and bad orders, struct arrays and nested structs dumped, map with
// several outputs, and cells emptied from the end.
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
    "1 de5371d5a7b981eb6d0ba770d21f5dc9\n"
    "2 f268731ae6483d71618ff544c727e7c3\n"
    "3 d2b14c3ff08f14f2fd19a450fef8c7b7\n"
    "4 2bb05d62c24112ae49c666a72d484af3\n"
    "5 4087f21dadfa1519bf68d5b6d3dd9a53\n"
    "6 f6e76079d82979bb3f72a3a53618034e\n"
    "7 c7a67a9c35c53ad6f7648c6b89c37b79\n"
    "8 93f538dd703c6eacdf1810aa5db26bc0\n"
    "9 68c5cd0fdf432cbd88c5257b9b632626\n"
    "10 805f8b7d1bade0297b42567608a5c2c3\n"
    "11 b244ba7af6cb073659300c0751a681a9\n"
    "12 6264b4d39eb4e413b92203a71d0ed03e\n"
    "13 b87d9c30b789c902b3c52051edbeac98\n"
    "14 55d5322e23affa176a961ee1090171af\n"
    "15 ff1c278ea5e88ecec554e05da73b6c85\n"
    "16 a571970a8aea0adf716759b523b93843\n"
    "17 142ab2b11e5094951cf6eb0034075957\n"
    "18 6f6f7d2932788532eb245fc13b8b898a\n"
    "19 d81213b0a1d630db06cdee76d037aead\n"
    "20 46e99ca2357319868db7e0790d093cb1\n"
    "21 942e6751810d6e4228285d10079684c3\n"
    "22 2b36dd56088c73f1172c898b3edab2c6\n"
    "23 cc0cded9d3211ef1e2de47926efa7395\n"
    "24 a27ead398ea2a903a1641b9b451bec20\n"
    "25 653f2c87cf21baf71a667deb0d0d440f\n"
    "26 ee4effdb38ac17293c8862f019170b2e\n"
    "27 a32b7ae40fc19de974d7caaf4e1c4cbe\n"
    "28 6f978d9668469bfaf7b9d4120072b9ce\n"
    "29 8f9d3e6a6c8d4660f4dbaa9d4f77b104\n"
    "30 6866e9ccac239ff385b39ae483ca2e86\n"
    "31 53622f271afa590b3e33585b63193f59\n"
    "32 9aad203bb1a8521e0d24a6fa5d78b829\n"
    "33 7ede051aee0f9123d0a28da27fd349a9\n"
    "34 c0c7c4d19d5ee90288b7573752491c90\n"
    "35 a08318f87f2519e70463a82912fc979a\n"
    "36 aeb420720e4888acfd38fb032deb9a71\n"
    "37 9a667d9ea9d543e1d6d53a8f062c70fb\n"
    "38 f06866786e4547658c5fb03f47f2e76f\n"
    "39 0530ca309c96e8b1e9b3f908c1ef52c5\n"
    "40 2575ad94a58103a7db43686ad3f6e48e\n"
    "41 d5fc5a3461e8e02947ac0d6fb5570400\n"
    "42 0193607c03496ff753de8695a72cbc1f\n"
    "43 b1a6ae35387909b110004a744c182ad3\n"
    "44 fccfbe62e6ecd92b525a2159c843841c\n"
    "45 9ecf65e5d2e6735cc0c1f0e761ffdf86\n"
    "46 1ebd350e83a7d99bbd2d55e86fc03685\n"
    "47 20fbe3f276d6ee3b1919768418ddbf61\n"
    "48 1986a57690677e037ce9bfdf071acf11\n"
    "49 f66122c404561a5c187a1181865bc238\n"
    "50 929c0e92cc1ff7de7d81bbcbcc55ea34\n"
    "51 8834f164415bdbd9fa5287bed050699d\n"
    "52 0a9dfc8ed707f90422d75b14ee5462f9\n"
    "53 3e676afde0f495fa2583ba052ec9d9cb\n"
    "54 4564a2b3bfa9a03ba30ef32d58b78549\n"
    "55 34c8646b2b9adef60574b3a92539795c\n"
    "56 59a70996c49b023847db2bd5157b45d1\n"
    "57 5b8be5d57e2bc0d521f9a690a3d1ba55\n"
    "58 8474b4147dbc195c0875e98a387820da\n"
    "59 ac19361fb063f76a8bcff694f6eee191\n"
    "60 d9a48dd25b12d49c588da2703298fb23\n"
    "61 8582204a79dee932b64084bb9536319b\n"
    "62 bea1cc6095db0c92bf26570260404e9a\n"
    "63 491422edc1ae3b0859350e34a34e6a59\n"
    "64 7a9e6cea3a4e1b464d9175ffbfe0d161\n"
    "65 d6f1381a6c9a58deaf63b879f55f6a81\n"
    "66 6af430be418b79ea9267c31c9f292e95\n"
    "67 256382235d144072cbbdc8f1773bf5e1\n"
    "68 5ac7501c52d2eb4ab2ea3a03b2e036ee\n"
    "69 db11eee782aba9ca6e5b61caec4154f7\n"
    "70 61d212d19d869a7db328098f54d42420\n"
    "71 d380b41e2e7020663a0ecfe96a843a0a\n"
    "72 cecc05cd71c9ebd86abd0aadf43ccee8\n"
    "73 edb2d9c5e2e558a42db2ba1ba080faed\n"
    "74 adf7ff582fb923eb0b85077351feaf04\n"
    "75 ca1c1b019b8d057eccad99eebe74c525\n"
    "76 cada807c757244416eef42bac7691b1b\n"
    "77 3345838c0663627c2676f25637dfccfe\n"
    "78 95b62f0554cf1fe5021278ce3250cf62\n"
    "79 b34418ad4c444317035e63c45f96d8a9\n"
    "80 3af18e0561ac1ce77a8bdad9e34de329\n"
    "81 8900a3fcf02918c98f36c2e0cd0a2dc7\n"
    "82 071d8a4f9c6d4aaa92774700d2bb65fd\n"
    "83 d9c7e93b96818521220df36d626db3be\n"
    "84 06da3a441d2c130a1280cf0a42c85f08\n"
    "85 617007b9da2b31f65ee90d417eed1990\n"
    "86 5747e08dfb7f70df804cfd24978f9424\n"
    "87 8dbadd7f8c332228de4a65434defeeca\n"
    "88 778a5b021b30a48c8301a3c1eb063ed9\n"
    "89 709a39a71125004bb50b15c38f6ebe8c\n"
    "90 116ddc83d38d7a7daa3ad2e9fbf28c67\n"
    "91 87ee814c6bc9377e4032ac12b798b67f\n"
    "92 5688691c9bf248f35180eccb4e1f8eb1\n"
    "93 7aa25cb2729b4aa2a77a2b431da8a8bd\n"
    "94 0c3e074be270034aba2c655ec9611714\n"
    "95 f01ae6f73f5e887a425d486efea00d1c\n"
    "96 73af98a5045901072749a0f55afa6191\n"
    "97 352798e5c639e3462759758495f4b411\n"
    "98 d8d62dbc7611d1c5d861660f5df71b98\n"
    "99 7656521dcce983ff28e0e48950b3b6f2\n"
    "100 8f83c04cad11655f261f7d6d6a129ff6\n";

TEST(ContainerResults, SeededStructsGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{structProgram, structDigests});
}

}  // namespace e2e_container_results_test
