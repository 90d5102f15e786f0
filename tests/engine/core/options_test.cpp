#include "engine/core/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace options_test {

const OptionDescriptor testOptions[] = {
    {"TolX", OptionTypeReal, 0, 0, {{1e-4}}},
    {"Display", OptionTypeShortString + 3, 0, 0, {{'o', 'f', 'f'}}},
    {"Jacobian", OptionTypeLogical, 0, 0, {{0}}},
    {"Secret", OptionTypeReal, 1, 0, {{7}}},
    {"Range", OptionTypeVector2, 1, 0, {{-1, 1}}},
    {"Label", OptionTypeString, 1, 0, {.text = "abc"}},
    {"", OptionTypeEnd, 0, 0, {{0}}},
};

void pushText(EngineContext* c, const char* text) { ASSERT_EQ(pushByteString(c, -1, text), 0); }

void pushNamed(EngineContext* c, const char* name) {
  NameKey key;
  ASSERT_EQ(internName(c, name, int(std::strlen(name)), 32, &key), 0);
  ASSERT_EQ(pushNamedArgMarker(c, key), 0);
}

std::vector<std::string> fieldNames(EngineContext* c, int position = 0) {
  std::vector<std::string> names;
  for (int i = 1;; i++) {
    const char* name;
    int length;
    if (getStructFieldName(c, position, i, &name, &length)) break;
    names.emplace_back(name, size_t(length));
  }
  return names;
}

double real(EngineContext* c, const char* name, int depth = 0) {
  double x = -1;
  EXPECT_EQ(getOptionReal(c, depth, name, testOptions, -99, &x), 0) << name;
  return x;
}

// Descriptors and data cells of the whole stack, to see that nothing moved.
std::vector<uint64_t> snapshot(EngineContext* c) {
  std::vector<uint64_t> s(c->dataBase, c->dataBase + c->dataUsed);
  for (int i = 0; i < c->descTop; i++) s.push_back(uint64_t(uint32_t(c->descBase[i])));
  return s;
}

TEST(OptionStructs, DefaultsAndPairs) {
  TestHost host;
  EngineContext* c = host.ctx();

  // No pairs: the non-hidden defaults in table order.
  ASSERT_EQ(buildOptionStruct(c, 0, testOptions), 0);
  EXPECT_EQ(fieldNames(c), (std::vector<std::string>{"TolX", "Display", "Jacobian"}));
  EXPECT_EQ(real(c, "TolX"), 1e-4);
  char text[8];
  ASSERT_EQ(pushStructField(c, 0, "Display", 7), 0);
  ASSERT_EQ(popByteString(c, text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "off");
  // Hidden options read their defaults though absent.
  EXPECT_EQ(real(c, "Secret"), 7);
  ASSERT_EQ(pushOptionValue(c, 0, "Range", testOptions), 0);
  EXPECT_EQ(valueCells(c, 0), 2);
  popValues(c, 1);
  ASSERT_EQ(pushOptionValue(c, 0, "Label", testOptions), 0);
  ASSERT_EQ(popByteString(c, text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(pushOptionValue(c, 0, "Nothing", testOptions), ErrorUndefinedField);
  popValues(c, 1);

  // [] and pairs: only the given options; the last of two settings wins.
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  pushText(c, "TolX");
  ASSERT_EQ(pushRealScalar(c, 1e-6), 0);
  pushText(c, "Secret");
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  pushText(c, "TolX");
  ASSERT_EQ(pushRealScalar(c, 2), 0);
  ASSERT_EQ(buildOptionStruct(c, 7, testOptions), 0);
  EXPECT_EQ(c->descTop, 3);
  EXPECT_EQ(fieldNames(c), (std::vector<std::string>{"TolX", "Secret"}));
  EXPECT_EQ(real(c, "TolX"), 2);
  EXPECT_EQ(real(c, "Secret"), 1);

  // A struct first: it is updated; a field replaced by a larger value keeps
  // its place and the fields after it intact.
  pushText(c, "TolX");
  ASSERT_EQ(pushZeroMatrix(c, 1, 3, false), 0);
  pushNamed(c, "Jacobian");
  ASSERT_EQ(pushLogicalScalar(c, 1), 0);
  ASSERT_EQ(buildOptionStruct(c, 5, testOptions), 0);
  EXPECT_EQ(c->descTop, 3);
  EXPECT_EQ(fieldNames(c), (std::vector<std::string>{"TolX", "Secret", "Jacobian"}));
  EXPECT_EQ(real(c, "Secret"), 1);
  uint8_t truth = 0;
  ASSERT_EQ(getOptionLogical(c, 0, "Jacobian", testOptions, 0, &truth), 0);
  EXPECT_EQ(truth, 1);
}

TEST(OptionStructs, FailuresLeaveTheArguments) {
  TestHost host;
  EngineContext* c = host.ctx();
  struct Case {
    std::vector<const char*> names;  // null: a number where a name belongs
    bool leadingEmpty;
    int status;
  };
  const Case cases[] = {
      {{"TolX", "Bogus"}, false, ErrorUnknownOption},
      {{"Bogus"}, true, ErrorUnknownOption},
      {{"tolx"}, false, ErrorUnknownOption},
      {{nullptr}, false, ErrorWrongType},
      {{"TolX", "ThisNameIsLongerThanAnyFieldNameCanBeAtAll"}, false, ErrorUnknownOption},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(pushRealScalar(c, 5), 0);  // an argument below, not the function's
    if (k.leadingEmpty) {
      ASSERT_EQ(pushEmptyMatrix(c), 0);
    }
    for (const char* name : k.names) {
      if (name) {
        pushText(c, name);
      } else {
        ASSERT_EQ(pushRealScalar(c, 3), 0);
      }
      ASSERT_EQ(pushRealScalar(c, 1), 0);
    }
    int n = int(2 * k.names.size()) + (k.leadingEmpty ? 1 : 0);
    std::vector<uint64_t> before = snapshot(c);
    EXPECT_EQ(buildOptionStruct(c, n, testOptions), k.status) << k.names.back();
    EXPECT_EQ(snapshot(c), before);
    popValues(c, n + 1);
  }
  // The first argument of an odd count must be [] or a struct.
  ASSERT_EQ(pushRealScalar(c, 0), 0);
  pushText(c, "TolX");
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  EXPECT_EQ(buildOptionStruct(c, 3, testOptions), ErrorWrongType);
}

TEST(OptionStructs, ReadingConvertsAndChecks) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  pushText(c, "TolX");
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  pushText(c, "Secret");
  ASSERT_EQ(pushZeroMatrix(c, 2, 2, false), 0);
  pushText(c, "Jacobian");
  ASSERT_EQ(pushNaN(c), 0);
  ASSERT_EQ(buildOptionStruct(c, 7, testOptions), 0);
  ASSERT_EQ(pushRealScalar(c, 0), 0);  // the struct now lies at depth 1

  // A field holding [] reads as the default.
  EXPECT_EQ(real(c, "TolX", 1), 1e-4);
  double x = 0;
  int depth = c->descTop;
  EXPECT_EQ(getOptionReal(c, 1, "Secret", testOptions, 0, &x), ErrorBadSize);
  EXPECT_EQ(c->descTop, depth);
  uint8_t truth = 1;
  ASSERT_EQ(getOptionLogical(c, 1, "Jacobian", testOptions, 1, &truth), 0);
  EXPECT_EQ(truth, 0);
  EXPECT_EQ(getOptionReal(c, 1, "Bogus", testOptions, 0, &x), ErrorUndefinedField);

  // popOptionScalar converts integer classes; an empty value gives the default.
  int8_t* data;
  int32_t dims[2] = {1, 1};
  ASSERT_EQ(pushIntegerArray(c, 2, dims, 1, false, reinterpret_cast<void**>(&data)), 0);
  *data = -5;
  ASSERT_EQ(popOptionScalar(c, 0, &x), 0);
  EXPECT_EQ(x, -5);
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  ASSERT_EQ(popOptionScalar(c, 8, &x), 0);
  EXPECT_EQ(x, 8);
  // A [] in place of the options struct reads every default.
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  EXPECT_EQ(real(c, "Secret"), 7);
}

TEST(OptionStructs, CollectNamedArguments) {
  TestHost host;
  EngineContext* c = host.ctx();
  // f(5, fd=3, Jacobian=true): Jacobian joins a new options struct placed
  // after the positional arguments; fd stays a named argument.
  ASSERT_EQ(pushRealScalar(c, 5), 0);
  pushNamed(c, "fd");
  ASSERT_EQ(pushRealScalar(c, 3), 0);
  pushNamed(c, "Jacobian");
  ASSERT_EQ(pushLogicalScalar(c, 1), 0);
  int n = 5;
  ASSERT_EQ(collectOptionArguments(c, &n, OptionCollectNone, testOptions), 0);
  ASSERT_EQ(n, 4);
  EXPECT_TRUE(isNamedArgMarker(c, 1));
  EXPECT_EQ(fieldNames(c, 2), std::vector<std::string>{"Jacobian"});
  double x;
  ASSERT_EQ(getRealScalar(c, 3, &x), 0);
  EXPECT_EQ(x, 5);
  popValues(c, 4);

  // f(opts, 1, Secret=2) with mode -4: the struct of options, found below a
  // plain argument, takes Secret and moves below the named arguments.
  ASSERT_EQ(buildOptionStruct(c, 0, testOptions), 0);
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  pushNamed(c, "Secret");
  ASSERT_EQ(pushRealScalar(c, 2), 0);
  n = 4;
  ASSERT_EQ(collectOptionArguments(c, &n, OptionCollectAnyOptionStruct, testOptions), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(fieldNames(c, 0), (std::vector<std::string>{"TolX", "Display", "Jacobian", "Secret"}));
  EXPECT_EQ(real(c, "Secret"), 2);
  ASSERT_EQ(getRealScalar(c, 1, &x), 0);
  EXPECT_EQ(x, 1);
  popValues(c, 2);

  // A struct with a field that is not an option is an ordinary argument.
  ASSERT_EQ(buildListOrStruct(c, 0, false, "", 0), 0);
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(buildListOrStruct(c, 1, true, "other", 5), 0);
  n = 1;
  ASSERT_EQ(collectOptionArguments(c, &n, OptionCollectStruct, testOptions), 0);
  ASSERT_EQ(n, 2);
  EXPECT_TRUE(fieldNames(c, 0).empty());
  EXPECT_EQ(fieldNames(c, 1), std::vector<std::string>{"other"});
}

// The same struct from a block too small for it, grown and retried.
TEST(OptionStructs, OverflowRetriedGivesTheSameStruct) {
  auto pushArgs = [](EngineContext* c) {
    ASSERT_EQ(pushEmptyMatrix(c), 0);
    pushText(c, "TolX");
    ASSERT_EQ(pushZeroMatrix(c, 1, 40, false), 0);
    pushText(c, "Secret");
    ASSERT_EQ(pushRealScalar(c, 3), 0);
  };
  TestHost roomy(1 << 20);
  pushArgs(roomy.ctx());
  ASSERT_EQ(buildOptionStruct(roomy.ctx(), 5, testOptions), 0);
  std::vector<uint64_t> expected = snapshot(roomy.ctx());

  TestHost host;
  EngineContext* c = host.ctx();
  // Fill the data stack so that the arguments fit but the struct does not.
  int free = c->dataCapacity - c->dataUsed;
  double* re;
  ASSERT_EQ(pushDoubleMatrix(c, 1, free - 60, &re, nullptr), 0);
  pushArgs(c);
  std::vector<uint64_t> before = snapshot(c);
  ASSERT_EQ(buildOptionStruct(c, 5, testOptions), ErrorDataOverflow);
  EXPECT_EQ(snapshot(c), before);
  ASSERT_TRUE(host.grow(ErrorDataOverflow));
  ASSERT_EQ(buildOptionStruct(c = host.ctx(), 5, testOptions), 0);
  dropValuesBelowTop(c, 1, 1);
  EXPECT_EQ(snapshot(c), expected);
}

}  // namespace options_test
