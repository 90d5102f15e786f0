// Stores into the elements of cells, lists and structs that a variable
// already holds: c(k) = {x}, c{k} = x, c{k}(j) = x, s.c{k} = x, s(k).f = x,
// s.(name) = x and cell2struct. A store writes the one element (moving no
// empty element after it), so these tests check that every element, the
// stored ones and the others, is right afterwards: random stores of values
// of every kind and size (text beyond ASCII, nested cells, structs) at
// swept sizes, in order, backwards and at random places, compared with the
// cell the model builds from scratch. Everything runs from the smallest
// block under the grow-and-retry driver, so that the stores that fail for
// room are run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace container_store_test {

class ContainerStores : public ::testing::Test {
 protected:
  ContainerStores() { open(small); }
  static void open(TestHost& h) {
    EXPECT_EQ(h.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    resetToBaseFrame(h.ctx());
    setCompilerOptions(h.ctx(), 4, false);  // as the runner compiles
  }
  // From here on, text runs in a block that seldom grows, so that what the
  // stores note about a container lives from one statement to the next.
  void useLargeBlock() {
    large = std::make_unique<TestHost>(int64_t(64) << 20);
    open(*large);
    host = large.get();
  }
  // Runs text in the base frame; r is then 1 when the checks it makes hold.
  int run(const std::string& text) {
    int st = host->run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    return st ? st : host->run([](EngineContext* c) { return executeBytecode(c, 0); });
  }
  double result() {
    const int32_t* f = frameAt(host->ctx(), 0);
    const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
    for (int32_t i = 0; i < f[FrameSlotCount]; i++) {
      if (std::string(names + 32 * i) != "r" || f[FrameHeaderWords + i] <= 0) continue;
      return loadDouble(variableBlockData(host->ctx(), f[FrameHeaderWords + i]) + 2);
    }
    return NAN;
  }
  bool heapTiles() {
    EngineContext* ctx = host->ctx();
    int64_t unit = 0;
    while (unit < ctx->heapUnits) unit += (*heapHeaderAt(ctx, int32_t(unit)) & HeapSizeMask) + 1;
    return unit == ctx->heapUnits;
  }
  // check(n) at each size; a negative size runs -n in a large block, as
  // do all sizes after it: no growth forgets what is noted there.
  template <class Check>
  void atSizes(std::initializer_list<int> sizes, Check check) {
    for (int n : sizes) {
      if (n < 0) {
        if (!large) useLargeBlock();
        n = -n;
      }
      check(n);
    }
  }
  // Runs text and expects r == 1.
  void expectRight(const std::string& text) {
    ASSERT_EQ(run(text), 0) << text.substr(0, 400) << "\n" << host->err;
    EXPECT_EQ(result(), 1) << text.substr(0, 400);
    EXPECT_TRUE(heapTiles());
  }

  TestHost small;  // the smallest block
  std::unique_ptr<TestHost> large;
  TestHost* host = &small;
};

// Values of every kind and of many sizes, as source text.
std::string randomValue(std::mt19937& rng) {
  switch (rng() % 12) {
    case 0:
      return "[]";
    case 1:
      return std::to_string(int(rng() % 2000) - 1000) + ".25";
    case 2:
      return "''";
    case 3:
      // Text beyond ASCII (U+00C4, U+2192, U+00FC, U+1F600 as a pair), as codes.
      return "char([196 8594 252 55357 56832 " + std::to_string(rng() % 90 + 32) + "])";
    case 4:
      return "repmat('ab', 1, " + std::to_string(rng() % 40) + ")";
    case 5:
      return "{" + std::to_string(rng() % 9) + ", 'x', {[], {2}}}";
    case 6:
      return "struct('f', " + std::to_string(rng() % 9) + ", 'g', {{'y', 1:3}})";
    case 7:
      return "1:" + std::to_string(rng() % 300);
    case 8:
      return "int8([1 -2 " + std::to_string(rng() % 100) + "])";
    case 9:
      return "{}";
    case 10:
      return "zeros(" + std::to_string(rng() % 4) + ", 2) + 1i";
    default:
      return "true";
  }
}

// The model's elements as a cell of rows x columns (a literal in braces
// is a list).
std::string cellOf(const std::vector<std::string>& values, size_t rows, size_t columns) {
  std::string text = "reshape({";
  for (size_t k = 0; k < values.size(); k++) text += (k ? ", " : "") + values[k];
  return text + "}, " + std::to_string(rows) + ", " + std::to_string(columns) + ")";
}

enum class Order { Forward, Backward, Random };

// n stores of random values in the given order, each in one of the forms
// of an element store (at random places, deletions, stores of two elements and
// appends among them); the cell sits alone, or inside a struct between other
// fields.
std::string randomStores(std::mt19937& rng, int n, Order order, bool inStruct,
                         std::vector<std::string>* model) {
  model->assign(size_t(n), "[]");
  const std::string c = inStruct ? "s.c" : "c";
  std::string text = inStruct ? "clear s; s.a = 'first'; s.c = cell(1, " + std::to_string(n) +
                                    "); s.z = {1, 'last'};\n"
                              : "c = cell(1, " + std::to_string(n) + ");\n";
  const int stores = order == Order::Random ? 2 * n : n;
  for (int i = 0; i < stores; i++) {
    const int size = int(model->size());
    const int k = order == Order::Forward    ? i
                  : order == Order::Backward ? n - 1 - i
                                             : int(rng() % size);
    const std::string v = randomValue(rng);
    const std::string at = std::to_string(k + 1);
    if (order == Order::Random && size > 1 && rng() % 8 == 0) {
      // A deletion between the stores: the elements after it move down.
      text += c + "(" + at + ") = [];\n";
      model->erase(model->begin() + k);
      continue;
    }
    if (order == Order::Random && rng() % 8 == 0) {
      // A store of two elements at once, or an append: the container is
      // built again around the elements a walk has noted.
      const std::string w = randomValue(rng);
      if (k + 1 < size) {
        text += c + "(" + at + ":" + std::to_string(k + 2) + ") = {" + v + ", " + w + "};\n";
        (*model)[size_t(k)] = v;
        (*model)[size_t(k + 1)] = w;
      } else {
        text += c + "{end + 1} = " + w + ";\n";
        model->push_back(w);
      }
      continue;
    }
    switch (rng() % 3) {
      case 0:
        text += c + "(" + at + ") = {" + v + "};\n";
        break;
      case 1:
        text += c + "{" + at + "} = " + v + ";\n";
        break;
      default:
        text += c + "(1, " + at + ") = {" + v + "};\n";
        break;
    }
    (*model)[size_t(k)] = v;
  }
  return text;
}

TEST_F(ContainerStores, RandomStoresKeepEveryElement) {
  std::mt19937 rng(20261215);
  atSizes({1, 2, 3, 7, 40, 300, 1500, -300, -1500}, [&](int n) {
    for (Order order : {Order::Forward, Order::Backward, Order::Random}) {
      for (bool inStruct : {false, true}) {
        std::vector<std::string> model;
        std::string text = randomStores(rng, n, order, inStruct, &model);
        const std::string c = inStruct ? "s.c" : "c";
        text += "r = double(isequal(" + c + ", " + cellOf(model, 1, model.size()) + ") && iscell(" +
                c + ") && isequal(size(" + c + "), [1 " + std::to_string(model.size()) + "])";
        if (inStruct)
          text +=
              " && isequal(s.a, 'first') && isequal(s.z, {1, 'last'}) && "
              "isequal(fieldnames(s), {'a', 'c', 'z'})";
        text += ");";
        SCOPED_TRACE("n " + std::to_string(n) + ", order " + std::to_string(int(order)) +
                     (inStruct ? ", in a struct" : ""));
        expectRight(text);
        host->move();  // no position may outlive a move of the block
      }
    }
  });
}

// n stores of random values into the fields of a struct array of n
// elements (made by s(n).f = [], so that its empty fields carry their
// names), at random fields of random elements in the given order, each in
// one of the forms of a field store, deletions of elements among them; the
// array sits alone, or inside a struct between other fields. model holds
// the values element by element, field by field.
std::string randomFieldStores(std::mt19937& rng, int n, int fields, Order order, bool inStruct,
                              std::vector<std::string>* model) {
  const char* names[] = {"a", "b", "c"};
  model->assign(size_t(n * fields), "[]");
  const std::string s = inStruct ? "h.s" : "s";
  std::string text = inStruct ? "clear h; h.a = 'first';" : "clear s;";
  for (int f = 0; f < fields; f++)
    text += " " + s + "(" + std::to_string(n) + ")." + names[f] + " = [];";
  text += inStruct ? " h.z = {1, 'last'};\n" : "\n";
  const int stores = order == Order::Random ? 2 * n * fields : n * fields;
  for (int i = 0; i < stores; i++) {
    const int size = int(model->size()) / fields;
    const int k = order == Order::Forward    ? i / fields
                  : order == Order::Backward ? n - 1 - i / fields
                                             : int(rng() % size);
    const int f = order == Order::Random ? int(rng() % fields) : i % fields;
    const std::string at = std::to_string(k + 1);
    if (order == Order::Random && size > 1 && rng() % 8 == 0) {
      text += s + "(" + at + ") = [];\n";
      model->erase(model->begin() + k * fields, model->begin() + (k + 1) * fields);
      continue;
    }
    const std::string v = randomValue(rng);
    switch (rng() % 3) {
      case 0:
        text += s + "(" + at + ")." + names[f] + " = " + v + ";\n";
        break;
      case 1:
        text += s + "(1, " + at + ")." + names[f] + " = " + v + ";\n";
        break;
      default:
        text += s + "(" + at + ").('" + names[f] + "') = " + v + ";\n";
        break;
    }
    (*model)[size_t(k * fields + f)] = v;
  }
  return text;
}

TEST_F(ContainerStores, RandomFieldStoresKeepEveryElement) {
  std::mt19937 rng(20261216);
  atSizes({1, 2, 3, 7, 40, 300, 1200, -300, -1200}, [&](int n) {
    for (int fields : {1, 3}) {
      for (Order order : {Order::Forward, Order::Backward, Order::Random}) {
        for (bool inStruct : {false, true}) {
          std::vector<std::string> model;
          std::string text = randomFieldStores(rng, n, fields, order, inStruct, &model);
          const std::string s = inStruct ? "h.s" : "s";
          const size_t count = model.size() / size_t(fields);
          const std::string names = fields == 1 ? "{'a'}" : "{'a', 'b', 'c'}";
          // Rows of the model's cell are the elements (row-major element order).
          text += "m = reshape(cell2struct(" + cellOf(model, count, size_t(fields)) + ", " + names +
                  ", 2), 1, " + std::to_string(count) + "); r = double(isequal(" + s +
                  ", m) && isequal(size(" + s + "), [1 " + std::to_string(count) +
                  "]) && isequal(fieldnames(" + s + "), " + names + ")";
          if (inStruct)
            text +=
                " && isequal(h.a, 'first') && isequal(h.z, {1, 'last'}) && "
                "isequal(fieldnames(h), {'a', 's', 'z'})";
          text += ");";
          SCOPED_TRACE("n " + std::to_string(n) + ", fields " + std::to_string(fields) +
                       ", order " + std::to_string(int(order)) + (inStruct ? ", in a struct" : ""));
          expectRight(text);
          host->move();
        }
      }
    }
  });
}

// Loops that fill preallocated containers, each checked against the same
// values built another way, at sizes from 1 to 3000.
TEST_F(ContainerStores, FillingLoopsGiveTheValuesOfAFreshBuild) {
  const char* loops[] = {
      // c(k) = {x} and c{k} = x, forwards and backwards, on rows and columns.
      "c = cell(1, N); for k = 1:N, c(k) = {k}; end; r = isequal(c, num2cell(1:N));",
      "c = cell(N, 1); for k = N:-1:1, c{k} = k; end; r = isequal(c, num2cell((1:N)'));",
      "c = cell(2, N); for k = 1:N, c(2, k) = {-k}; c{1, k} = k; end; "
      "r = isequal(c, num2cell([1:N; -(1:N)]));",
      // A filled element after the empty ones, and stores that empty
      // elements again.
      "c = cell(1, N + 1); c{N + 1} = 'last'; for k = 1:N, c{k} = k; end; c{1} = []; "
      "r = isequal(c{N + 1}, 'last') && isempty(c{1}); for k = 2:N, r = r && isequal(c{k}, k); "
      "end",
      "c = cell(1, N); for k = 1:N, c{k} = 1:k; c{ceil(k / 2)} = []; end; r = 1; for k = 1:N, "
      "h = k <= ceil(N / 2); r = r && isempty(c{k}) == h && (h || isequal(c{k}, 1:k)); end",
      // Elements of other sizes and classes.
      "c = cell(1, N); for k = 1:N, c{k} = [char(8594), repmat(char(233), 1, mod(k, 5))]; end; "
      "r = 1; for k = 1:N, r = r && ischar(c{k}) && isequal(double(c{k}), "
      "[8594, repmat(233, 1, mod(k, 5))]); end",
      "c = cell(1, N); for k = 1:N, c{k} = {k, {k}}; end; c(N) = {'end'}; "
      "r = isequal(c{N}, 'end'); for k = 1:N-1, r = r && isequal(c{k}, {k, {k}}); end",
      // c{k}(j) = x growing and changing the vectors inside the cell.
      "c = cell(1, N); for k = 1:N, c{k}(2) = k; end; for k = 1:N, c{k}(1) = -k; end; "
      "r = 1; for k = 1:N, r = r && isequal(c{k}, [-k k]); end",
      "c = num2cell(zeros(1, N)); for k = 1:N, c{k}(3) = k; c{k}(1) = []; end; "
      "r = 1; for k = 1:N, r = r && isequal(c{k}, [0 k]); end",
      // A cell inside a struct, between other fields.
      "clear s; s.a = 1; s.c = cell(1, N); s.b = 'after'; for k = 1:N, s.c{k} = k * [1 1]; end; "
      "r = isequal(s.a, 1) && isequal(s.b, 'after') && isequal(s.c{N}, [N N]) && "
      "isequal(cellfun(@numel, s.c), 2 * ones(1, N));",
      // Struct arrays.
      "clear t; t(N).f = []; for k = 1:N, t(k).f = k; t(k).g = 'g'; end; "
      "r = isequal([t.f], 1:N); for k = 1:N, r = r && isequal(t(k).g, 'g'); end",
      "t = repmat(struct('f', 0, 'g', 'x'), 1, N); for k = N:-1:1, t(k).f = k; end; "
      "r = isequal([t.f], 1:N); for k = 1:N, r = r && isequal(t(k).g, 'x'); end",
      // Lists.
      "l = num2list(zeros(1, N)); for k = 1:N, l(k) = {k}; end; r = isequal([l{:}], 1:N);",
  };
  for (int n : {1, 2, 5, 64, 1000, 3000}) {
    for (const char* loop : loops) {
      std::string text = loop;
      const std::string count = std::to_string(n);
      for (size_t at = text.find('N'); at != std::string::npos;
           at = text.find('N', at + count.size()))
        text.replace(at, 1, count);
      SCOPED_TRACE(text);
      expectRight(text + "; r = double(r);");
    }
  }
}

// New fields added one by one, under names made before in another order,
// names made as the loop runs, names it repeats and static fields: the
// fields come in the order they were added, each with its last value.
TEST_F(ContainerStores, DynamicFieldsKeepTheirOrderAndValues) {
  std::mt19937 rng(7);
  for (int n : {1, 3, 50, 800}) {
    // names{at[k]} is "n<k>": interned in a shuffled order.
    std::vector<int> interned(static_cast<size_t>(n)), at(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) interned[size_t(k)] = k;
    std::shuffle(interned.begin(), interned.end(), rng);
    std::string text = "clear s; s = struct(); names = {";
    for (int i = 0; i < n; i++) {
      text += "'n" + std::to_string(interned[size_t(i)]) + "', ";
      at[size_t(interned[size_t(i)])] = i + 1;
    }
    text += "'x'};\n";
    std::vector<std::string> order;
    std::map<std::string, std::string> values;
    for (int i = 0; i < 2 * n; i++) {
      std::string name;
      if (rng() % 3 == 0) {
        name = "fresh" + std::to_string(rng() % (n + 1));  // interned as the loop runs
        text += "s.(sprintf('" + name + "')) = ";
      } else if (rng() % 5 == 0) {
        name = "n" + std::to_string(rng() % n);
        text += "s." + name + " = ";
      } else {
        const int k = int(rng() % n);
        name = "n" + std::to_string(k);
        text += "s.(names{" + std::to_string(at[size_t(k)]) + "}) = ";
      }
      const std::string v = randomValue(rng);
      text += v + ";\n";
      if (!values.count(name)) order.push_back(name);
      values[name] = v;
    }
    std::string fields = "{";
    std::vector<std::string> vals;
    for (const std::string& name : order) {
      fields += (vals.empty() ? "'" : ", '") + name + "'";
      vals.push_back(values[name]);
    }
    text += "r = double(isequal(fieldnames(s), " + fields + "}) && isequal(struct2cell(s), " +
            cellOf(vals, vals.size(), 1) + "));";
    SCOPED_TRACE("n " + std::to_string(n));
    expectRight(text);
  }
}

// A field added by any form of store is found by the next one, however
// new its name: each name below is interned by the statement that adds it,
// to structs large enough to note their lowest key.
TEST_F(ContainerStores, FieldsAddedByEveryFormAreFoundAgain) {
  useLargeBlock();
  expectRight(
      "clear s; s = struct(); for k = 1:40, s.(sprintf('p%d', k)) = k; end; "
      "for k = 1:200, s(1).(sprintf('b%d', k)) = k; s.(sprintf('b%d', k)) = -k; "
      "s.(sprintf('c%d', k)) = k; s(1).(sprintf('c%d', k)) = -k; end; "
      "s(1).a3x = 4; s.(sprintf('a3x')) = 5; s.(sprintf('a4')) = 6; s.a4 = 7; c = {s}; "
      "c{1}.(sprintf('a5')) = 8; c{1}.(sprintf('a5')) = 9; f = fieldnames(s); "
      "r = numel(f) == 442 && isequal(f(441:442), {'a3x', 'a4'}) && s.p40 == 40 && "
      "s.a3x == 5 && s.a4 == 7 && numel(fieldnames(c{1})) == 443 && c{1}.a5 == 9; "
      "for k = 1:200, r = r && s.(sprintf('b%d', k)) == -k && s.(sprintf('c%d', k)) == -k; "
      "end; r = double(r);");
}

TEST_F(ContainerStores, Cell2structWithManyNames) {
  for (int n : {1, 2, 100, 5000}) {
    const std::string count = std::to_string(n);
    expectRight("names = cell(" + count + ", 1); for k = 1:" + count +
                ", names{k} = sprintf('g%d', k); end; v = num2cell((1:" + count +
                ")'); s = cell2struct(v, names, 1); t = cell2struct(v', names', 2); "
                "r = double(isequal(fieldnames(s), {names{:}}) && isequal(struct2cell(s), v) && "
                "isequal(s, t) && isequal(s.g" +
                count + ", " + count + "));");
  }
}

}  // namespace container_store_test
