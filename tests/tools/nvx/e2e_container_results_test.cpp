// End-to-end: the natives that visit the elements of cells and structs
// give exactly the values they gave before they were made linear. 200
// seeded cells of strings (non-ASCII, empty, repeated), of mixed classes,
// nested cells and empty elements go through sorting, the set functions,
// map, cellfun, arrayfun, joins that convert, fieldnames, struct2cell and
// deletions; each seed's results are dumped by dumpvar and printed as the
// digest of that text. The digests were written by the engine as it was
// before those natives changed, except where [int16(1) m{:}] met a cell
// element: that join is refused now (it used to join two elements picked
// by a miscount of the spread list).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_container_results_test {

// Helpers of both programs: seeded texts and values of mixed classes, and
// calls that give their error's text instead of failing.
const char* const helpers = R"nvx(function s = pickText(kind)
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

// Each pass reseeds the generator and then draws everything from one stream, so adding, dropping
// or reordering a draw shifts the ones after it and with them the digest. Even pickText inside the
// union closure draws, ahead of the digits in the field names. With n above 3, t{2} and t{end}
// become copies of t{1}, so sort and unique have to place equal texts. The struct gets as many
// values as names by cycling through m: three elements and five names pick 1 2 3 1 2. Results join
// R in a fixed order, which the dump reflects.
const std::string program = R"nvx(for seed = 1:200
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

)nvx" + std::string(helpers);

// One line for each seed, as the program's disp writes it: the seed, a space and 32 hexadecimal
// digits. A digest covers the whole of R, so a mismatch names the seed but not the operation. As
// every pass reseeds, running the loop for that seed alone rebuilds the same R, whose dumpvar text
// can then be compared item by item. The digests also rest on the wording of caught errors, the
// random generator, dumpvar's format and the two pick functions, so a deliberate change to one of
// these needs new lines here, and often in structDigests too.
const char* const digests =
    "1 f9b87d40afe25abfc1a0f8e0beee1aab\n"
    "2 b32cf39309fd283448ab6eaade3874dc\n"
    "3 806f6c854215121cf3e399ec0136b02f\n"
    "4 7055bc994709c88235546230728989ef\n"
    "5 666ded9b13fb31ba24734c63253787e1\n"
    "6 9b67809390b2873d41bd722302c2febd\n"
    "7 ed8d7553d5e2895be99c3473612e50f7\n"
    "8 fee4cfaf2dbe427c12a9b1ce8e7bc6a2\n"
    "9 c19f1f1e3cf37682a15c5db3a55e118b\n"
    "10 380686eebe9332f2b3143621f2b6fa15\n"
    "11 086c1d3a8c6fdeaa239c51bcafa7ee3f\n"
    "12 b527dbe15f24ac65319db72b26e40c15\n"
    "13 a852f366edfd7b2c7f9823280e55d7eb\n"
    "14 422dbc12d1e8142b06e0062d72a1bc19\n"
    "15 4e0b9a56e4eb3a3f5c50ce8017ccd526\n"
    "16 f77cf64f0c6a44eefbe6fbd0044461f9\n"
    "17 3d57bb25b34bca512ab624d793356577\n"
    "18 dbb3d84ccabaaf503876472c81438201\n"
    "19 c0bfb903965dc371f03aeba621180704\n"
    "20 47df9044bfd3bce9f4027d6d3bdd7fd8\n"
    "21 40c9fbcf6275bd057d6bee218b7905f5\n"
    "22 6582fda239ae43bbf3bbc3b37a0a1654\n"
    "23 6955f669b1d7d69e7363ad166d86b5a7\n"
    "24 d731c78147cc4f022c2988a0f3e00423\n"
    "25 6ba3fd60e6b5b100513ca6b0ef0d7d34\n"
    "26 aeb4f40c07f51f4a77f41d751fec0f20\n"
    "27 20f435ab7bdd61985918b216f827b4d1\n"
    "28 eeef2eaaf209de49d8bd823083326d7e\n"
    "29 be6135e9d4183745fe2a335acb50e885\n"
    "30 147f5fc86d61951a261d93a9a9a8254f\n"
    "31 f2f4dc5716b03630ba24f922ee5a1943\n"
    "32 d30b123456a81a6c2ab34a50c1b262db\n"
    "33 23aa3f11d3ed57f40869d2727efcbcf5\n"
    "34 5230dc30385832491d45587ab17698c3\n"
    "35 2a5f5b760fee480fdd519a660c18f07b\n"
    "36 54b9a1e9c952e2a2371fb27e372d8d7d\n"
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
    "51 c6f1db79f78057cbf71ca94c2ad4482e\n"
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
    "65 07703cfbfdcda02436899b328eb222bb\n"
    "66 f41153ca9253e998137343bdcd8307eb\n"
    "67 1334889b7b90be1453d4bf9f1b9c72de\n"
    "68 dbd947aceed28d921ee620b8f9c9be4f\n"
    "69 e53f236d33f2b5ebe550ea39fb1a1f56\n"
    "70 2d734dac55c350e966f6a796621fdb8e\n"
    "71 97910e08e150a80bfb88b92ad44aa841\n"
    "72 3bb6af5fea6eff0553c45a1f06e1a693\n"
    "73 6d63910c1c5da47baa4d5adee569758a\n"
    "74 74d9cae10f23e38f4f19d8bf4e9dd92a\n"
    "75 8576fb6f8b2d1518a715737db22fd766\n"
    "76 65bea027b98a759e47ffd4cfd398e375\n"
    "77 590925bd3bc62a85ee6f461a00798c0f\n"
    "78 03401cd89de2750be47a0085c53d549c\n"
    "79 f6ee77e026b2822ebac5fc0af5873b0f\n"
    "80 2866e1d891857d3eca549ebdb1c53968\n"
    "81 1ecac534f0d42f13ccdb3a6882a62185\n"
    "82 9e3d5bd0206ec3f561ad877761de7e50\n"
    "83 76aac4cf9ea72547e5884bf996cba769\n"
    "84 89d8713a8d9675e621bd529723bb3fc4\n"
    "85 4f6b8a9197e2747dce7391e2c512679b\n"
    "86 c60d34181852c35b152931ee62669c6f\n"
    "87 a80517289a3342b3d3c87e165ba2b514\n"
    "88 ac35d796fea94a897055019970ac4ff4\n"
    "89 b288cabce9e0fc48baea49e14066d2d2\n"
    "90 3b9b49532baf9bebaa16e45fcbc80851\n"
    "91 4acf2b79a41f5a07421fc9d8a7d65987\n"
    "92 26313b4130a0678683f683b488ac91eb\n"
    "93 6166ec509e69f81e30fd4c8371ccb672\n"
    "94 68451ad528019c13c349505d81b8cd60\n"
    "95 4346adf2d659c03fd18a27b301266c43\n"
    "96 3738d0552f377fea089012c966858f95\n"
    "97 20c1bbc98eb129638db0297a344f3e0e\n"
    "98 03aa936fe8181414fb1c92a6722b5008\n"
    "99 537a1277324032d2aa3a93edefbc7b29\n"
    "100 741b3edcf79bf18522fb483602bbcca9\n"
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
    "111 79857cd56eb68ce8e4ae840bd90d145c\n"
    "112 fa7cdbe1020c643aff5a9ef32ce7dd94\n"
    "113 3e7ee76b75c15e6a06c22822541423f3\n"
    "114 e6de330a1a01368e17c2c3579ef18e30\n"
    "115 d36c5e143bbacef8ff28db5def9e104b\n"
    "116 13f1a2fa98267f1fff65b5402765e550\n"
    "117 5ed7d131b99be2fd73c66dfca91b34d7\n"
    "118 3257b20372ac463b44cbbb28b22ad76d\n"
    "119 6e706ac0b88a0b7e57475ee1d0a2eaca\n"
    "120 d68589619101706b7f89d4ecb1abb734\n"
    "121 d228a4e999dc06433842cc8c501d757f\n"
    "122 a8e2e9d04f5bd6b1dec0e421394a90c5\n"
    "123 1918686d0514910cd8c70ca0376b0719\n"
    "124 700e4aecfa1ac96f2aa05bd7dd8f2375\n"
    "125 0a2baaa48450b0533f99a0e08ae7d6af\n"
    "126 447924adadeb17dbe309c884f86f5c61\n"
    "127 3b6783dcebe0096d89339830c7bbd431\n"
    "128 b5846473eab842435f147e44d8776907\n"
    "129 938a2f521b98fc36a212d76a7a512348\n"
    "130 6dc5f7d86a33b648019548ce1980c654\n"
    "131 123ae54a2c4ada00b5ed233dd262e357\n"
    "132 cccbb13ebd4d445544b2b8387a46800a\n"
    "133 a7d2262112900dfc53e8c263024e61fc\n"
    "134 b18eee052a7a4818e29be9af39f91f18\n"
    "135 28ea39b2600ee5114a9de1b060c11469\n"
    "136 ea83075a44f3b39573964c64bf236a78\n"
    "137 7ec1fb0c62817426f4afbedca13f222f\n"
    "138 bed42b2647576eed0713fcb684e3548d\n"
    "139 baf03e322a0da27ed907f6f18b2c580c\n"
    "140 7bf91c9c6bbd9ee629a2f76175503107\n"
    "141 c05746b9cec55c14a3c21c14c729598d\n"
    "142 a639a8d58f88bdcbe63a9e7451900de3\n"
    "143 0d98d1e22f38b2b6c6ddcd812edac64b\n"
    "144 f8f75fff456cb1ee9bcdfdf42b48d7c1\n"
    "145 5a16cf9df2a58c0a08fed3bf44499285\n"
    "146 556fddd61e982bc32a1266e074293907\n"
    "147 79f09bd14106cbc65d66a42078471847\n"
    "148 17ae665c9335b53d9d8104b2bea0953b\n"
    "149 71270b9362c09cf59ce960dcfa475040\n"
    "150 6fc8334aa07a5ed87ad397498442b70c\n"
    "151 a2127d7e1d9823c56dba7cd055560f96\n"
    "152 ef4a5f956baee2e2d3242e92766f748b\n"
    "153 bf9019574df649a4c0da6e53f5846318\n"
    "154 66593651e91e6318ea02c3c2bb7932ea\n"
    "155 75d49857be734f2399f3949b2ad7d7e8\n"
    "156 728dbd2fd5b1ed1855c70ac15fa30024\n"
    "157 f6ca389b96c8323923e04fca1c79040f\n"
    "158 0186b6ca43128f3b4e933303c0da6bcc\n"
    "159 034a96a1b44a9361fc9745cc53caa166\n"
    "160 6716c76dcd1cf7021c1981979fbe9ed7\n"
    "161 78d8ea1b3297eafcd210b812604714b6\n"
    "162 bd3de82ce8d6f0ddf898c811ed39a0f3\n"
    "163 89d67c7c6aa734d1a89767e3e2ff372e\n"
    "164 8be93689e02775a1c4e05037950109f8\n"
    "165 8f28b87a8a147f6384aaaf1ae6f0cf8d\n"
    "166 aa50d2fdfbb742ff22da0937dbe96a7f\n"
    "167 6b6e7def29f7b991c2710a5d71b4421f\n"
    "168 cb1f183e7bb1b02701357fc206a18edc\n"
    "169 5c2d87367d1299a56a7c26cbe5b24113\n"
    "170 07c4de3b976f38f081cee7c34741f5ab\n"
    "171 7115a9ede8d50864f90a54c46b4eff69\n"
    "172 b789f1c572bac8f6836ffb68c60e6c48\n"
    "173 9420a337baea20e56e12468cd52babd1\n"
    "174 3aa6bd7bf3be2f2f3b61ea4b6a462af2\n"
    "175 5d603a0eb5468294e13c959315c2bb7f\n"
    "176 fa4f95d0c1f08742fd6eaa0a23999a75\n"
    "177 ed6cf22ebb9a0c53a7f1d36fca0c3001\n"
    "178 8b0d2da09b262bfc82759a61276ca2cb\n"
    "179 d309121a7c3ef27c2d03b6a4ea871030\n"
    "180 379a1a67e412b57c467ca9cae0961e4d\n"
    "181 e9ef5bd26e389dec9da4ffbad07db045\n"
    "182 58d09b610f93ea64e0b04714118c5e19\n"
    "183 cc25729479bf3c304ff865833804d1de\n"
    "184 3aff43bad6d991cb3f278ee04162d34e\n"
    "185 0b40376b5991c96f5160e70251728428\n"
    "186 a6735cced3bd8eb949ee0c43b1ae19a4\n"
    "187 84ff16938a121401d3411c026cbebdf4\n"
    "188 6d66332937e7dc27799d01c88d27aed1\n"
    "189 c20f602c928bf14483ad4e37929c1d97\n"
    "190 b4890dcc8558288b9e08cea7bd22a344\n"
    "191 2f08e633005277c4eeb0f2e6b4bbf5b6\n"
    "192 a1fa10ac53e31f89330f9d7b7e706376\n"
    "193 a631316d92b3726742f1faefec8e1876\n"
    "194 fe440258e68d3be6437eb4e065682700\n"
    "195 89889319be9471783389af6333b47f05\n"
    "196 7c97f90e6cb1074d70f8df3b63846faa\n"
    "197 49721472bbf7ca57a7cb27e98d12f2b7\n"
    "198 216e2ccbe24222208e925c9cddb18e5f\n"
    "199 6b6cc5d3eb14d9587f762868b2b1e751\n"
    "200 0525deae60ad64c2809b1ab676be843b\n";

// Only the calls wrapped in tryIt or joinAfter turn an error into a value in R. The direct ones,
// such as sort with two outputs, unique, map, arrayfun, cell2struct and the deletions, would end
// the script instead, and the output would stop before that seed's line. The deletions therefore
// check sizes first: y([2 3]) is reached with at least four elements and z([1 3 4]) with at least
// five, while shorter inputs go into R unchanged.
TEST(ContainerResults, SeededCellsGiveTheSameDumpsAsBefore) {
  // The string program lives at namespace scope and outlasts this call, so the pointer from c_str
  // stays valid while the tool runs. Its text ends with the helpers, which means the loop calls
  // functions defined further down in the same script. All 200 lines come from one run, so the
  // seeds also share whatever memory state earlier passes leave behind, although their random
  // values do not depend on each other.
  e2e::expectWritesExactly(e2e::Case{program.c_str(), digests});
}

// The same for structs: 100 seeded structs of non-ASCII names and mixed
// values through orderfields with a permutation, a list of names, another
// struct and bad orders, rmfield of several names, struct arrays and
// nested structs dumped, map with several outputs, cells indexed backwards
// and emptied from the end.
const std::string structProgram = R"nvx(for seed = 1:100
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

)nvx" + std::string(helpers);

// These digests cover refused orders as well as good ones, since tryIt stores the error's text.
// The order with a repeat comes from mod(0:n - 1, max(n - 1, 1)) + 1: with n = 4 it is 1 2 3 1, so
// p(1) occurs twice and p(4) is missing, while n = 1 gives the valid order 1. The list with 'zz'
// has the right length but holds a name the struct lacks, because every field name ends in its
// index k, as in ab1 or c2. That ending also keeps two fields of a struct from sharing a name.
const char* const structDigests =
    "1 b00dcfaed13a38572fd5dbfd33c1f582\n"
    "2 96339fe90edaff55fec1d3b1d1e6cbcc\n"
    "3 1170de656419743a45589da921bee95e\n"
    "4 1b2bbcd9860039db0c9e9f4336d9979b\n"
    "5 db94febf0da272a49846f98d4cebd917\n"
    "6 6c08f42b04914cc50c15721015c36f3d\n"
    "7 42c2d29c6b62a807f6cbf27b32b2c41d\n"
    "8 a3a5118c0d2226d8c6381fd6ca8dffdf\n"
    "9 051974a2d8967c42d832a0c097b72931\n"
    "10 efdf0b6ecc2bf84d85f8a3dd91ff0114\n"
    "11 e179c91db7ba18b6ca95bdda502ffd4f\n"
    "12 5d0e2738e669c74ef734d34fb5a6f217\n"
    "13 c225c408a2be538ed81caf3815e06d40\n"
    "14 822c65de0304a032eb1146a2c5bb2d01\n"
    "15 3a08e693d222d180b4e2f52dfeced1fe\n"
    "16 c2dd5123c6222d34492ea6f317e5e990\n"
    "17 fda9b643a89649ff41a152a9b85cab75\n"
    "18 2a5cfcab50191df073981a261d1e02aa\n"
    "19 70a76cb25255c192d7d27fff5af5de7a\n"
    "20 958df826f4d0ec3ca82b19b74912f457\n"
    "21 8c78b1a6c5c7d19ae8b73dbbaae19238\n"
    "22 75b146d7b2c90db5e86f64ad14c2bdc5\n"
    "23 eefa8230047a8bb723ab49fd4fe7ff3b\n"
    "24 41ec895bd4059f5f0338db40ce329bd4\n"
    "25 ecd11f37627dfab9eb5dfdfa1f288c8d\n"
    "26 6c5529cce55be97896fc5d8e108bea94\n"
    "27 c9fc0f0ec7ddde8d16535129083d43aa\n"
    "28 ac3b28ece48a6c4506dddefbb34d6d5f\n"
    "29 26dffd5b8bcaf4c45c0b1f5eb90bb7c4\n"
    "30 935ef1ce9dbc54f8f44b18e0adab9f60\n"
    "31 20f60a31c3bbf157cd0a5adc8e76293a\n"
    "32 6ed58f52a24c8f6b11d78cb464c035e5\n"
    "33 d447567a84258429dcd7e23e11130694\n"
    "34 21ec050ce7221eaaec56744b7d8bb0d4\n"
    "35 47e51d6a01acdc83fd253fb714bdf9d0\n"
    "36 fae6ab6be61ed28d4bd2ec84621d6ad6\n"
    "37 0bf98515f7e7dc304ac03a29151bb261\n"
    "38 27c5d256b748983a7d79dfc79f76217b\n"
    "39 1e551fb926025d1c74585b632910fd11\n"
    "40 7fd54b46cb1557a67fa0143affde8f98\n"
    "41 f851eb442855ebab79a1e9660df8f42b\n"
    "42 d3fc8188f759bf7b915060a67ce9f317\n"
    "43 845bca8ae9dbbe804140e7e24566f356\n"
    "44 9eda1606ca10fcdd4e2c9c0c3cb817cc\n"
    "45 75abf63c8cf20c027abb068435df4784\n"
    "46 deab0a21e6d91029b50f31f254b105f4\n"
    "47 9df5b4ba413026f09bc8f455aeafede1\n"
    "48 ebaba6534ef9d4c19608671c40e928b5\n"
    "49 763c5846cb4ebf6c405c79b64573ee3b\n"
    "50 1d236564edbe44cf8b9fbf4d3f230a5c\n"
    "51 e0af7e1d46ee780630a6ffde29bf1cb4\n"
    "52 6d5a49eed552e948d43fecb69d2ac4f7\n"
    "53 c1c6df4073b92f09b0fafac8d5a5da06\n"
    "54 7530647e5c4dc6b54866ff5e9e5a1cc2\n"
    "55 9bf9bbfdacc05d67d6426c52c5a3bd86\n"
    "56 8102054c69664001a70b3a157c54b517\n"
    "57 a5fa02eb56987af85057db17297110c4\n"
    "58 b022740996c21b0637a9fd18808126aa\n"
    "59 5a0972ede59e807d0c97efe4b48b7efe\n"
    "60 b41c18b0eabc330bad6e209137001183\n"
    "61 ec69d88073901d29ba4f9e65b46a16a9\n"
    "62 86ab6f37ad6b47d605a3ab4e3b659504\n"
    "63 f1951d63f1010a03f3197d86f2c5393e\n"
    "64 232d563d3508ba38b1e365374ae0e6b1\n"
    "65 8adb4c27d0847e253583686c33ac28a1\n"
    "66 4efbb34976ad149ac8ea79dc92288950\n"
    "67 256fd85e400e633c6f8365714241aed6\n"
    "68 e362512c0a539f8616202cf00d772513\n"
    "69 8226ccaeb61342b7d66dc2b1cf47c163\n"
    "70 2e217ef3b91083a47fa287e05e12cea1\n"
    "71 77c445d3f7894e5f90c53555ec774ca4\n"
    "72 b81fac5a1281688eb6550045de26340d\n"
    "73 f1a404eea8b5ceefbd0e74add3db3f08\n"
    "74 5b7f1c6a01d59adfe18cbee7fbc8bf36\n"
    "75 dd2c7dae47b5377a44e82e86492e8a88\n"
    "76 efc313075947b2954afd172f329495fc\n"
    "77 3704e0a69ad282793f683187806f0e07\n"
    "78 4170fd6e1914054a5feea79ff5d28cc8\n"
    "79 6d59a30451ba9b2dd5e99ef676a21894\n"
    "80 26e80c1c185b275f1b8355073a88afd7\n"
    "81 2fb717e67835dae87029d6d02168c0f6\n"
    "82 1315975e156566aae513a95c8cf31793\n"
    "83 26448d49c8d8132d98a0c716b94e3d28\n"
    "84 c44818a47323d41cfb9ab06775730b9f\n"
    "85 d519c596d2680d7f9cb607c660e79c5d\n"
    "86 0bc48a394d9843e976f3f701943b0f4a\n"
    "87 8ca8f78d99ab9150d20d8eb377222863\n"
    "88 05cad8f52c3af92688a908f381eda94a\n"
    "89 136373cc7cffeb971d98486a1700c086\n"
    "90 25d364e70466f4e3e88d2fbfddf4d4e8\n"
    "91 09cccc751640e3befc84d763622b3ba1\n"
    "92 96e2baad3f47109f05f16307e775e68b\n"
    "93 d5a09338a80d07a0c3a7e9ebef5ad136\n"
    "94 78f6afbab8a80530e8508f0e16741941\n"
    "95 11ee956059853734456cdc5fbf2335d9\n"
    "96 115978278f56ba6560271032b91c4880\n"
    "97 6fa51c69d864e038719b513c590e7226\n"
    "98 39f1abc154df9b240dbd7a0dee5896d3\n"
    "99 30d9e136f12ce81ff01756ad54d39215\n"
    "100 1478a65d3ac7ad93b4b72e8d993b7ed2\n";

// Structs have one to nine fields, so the smallest case is a single field: rmfield on the array a
// then takes away the only one, and the while loop adds nothing to R. With n = 4 that loop adds
// cells of 3, 2 and 1 elements, so each state on the way down is compared and not just the last.
// The loop over names empties the last element before deleting it, which leaves a cell without
// elements after n passes.
TEST(ContainerResults, SeededStructsGiveTheSameDumpsAsBefore) {
  // The orderfields call with two outputs, both map calls and both rmfield calls run outside
  // tryIt, so an error in one of them ends the script and the lines of the later seeds are missing
  // too. This means that rmfield has to pass over 'zz', a name no struct here has, instead of
  // refusing it. The permutation p comes from sorting random numbers and keeping their positions;
  // p(1:2:end) takes every second entry, so with n = 5 three fields are removed and two stay.
  e2e::expectWritesExactly(e2e::Case{structProgram.c_str(), structDigests});
}

// Deleting the last element between stores in the middle, appends,
// emptied elements and reads from the end: the positions kept for walking
// backwards follow every change (the text as the engine gave it before).
TEST(ContainerResults, DeletionsAmongStoresKeepEveryElement) {
  // The deletion comes first in a pass, so the later steps see the shortened cell. At k = 7 it has
  // 693 elements and 7 * 13 puts seven x's into element 92; at k = 77 element 373 becomes an empty
  // text and 77 is appended. The 300 deletions and 27 appends leave 700 - 300 + 27 = 427 elements.
  // Untouched, v1 to v427 would hold 18 + 270 + 1312 = 1600 characters, so the stores account for
  // the other 37. The digest of the reversed copy d covers every remaining element and its
  // position.
  e2e::expectWritesExactly(
      e2e::Case{R"nvx(c = cell(1, 700); for k = 1:700, c{k} = sprintf('v%d', k); end
for k = 1:300
  c(end) = [];
  if mod(k, 7) == 0, c{mod(k * 13, numel(c)) + 1} = repmat('x', 1, mod(k, 11)); end
  if mod(k, 11) == 0, c{end + 1} = k; end
  if mod(k, 17) == 0, c{end} = []; end
  if mod(k, 5) == 0, q = c{end}; r = c{max(1, numel(c) - 300)}; end
end
s = 0; for k = numel(c):-1:1, s = s + numel(c{k}); end
d = c(end:-1:1);
disp(sprintf('%d %d %s %s %s', numel(c), s, c{1}, c{end - 1}, md5(dumpvar(d))));
)nvx",
                "427 1637 v1 v426 7d9dfedec2baeadf2d3e72a0eee5d9d4\n"});
}

}  // namespace e2e_container_results_test
