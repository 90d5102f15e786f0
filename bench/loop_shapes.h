// The loop shapes of the interpreter benchmark as Nuvex text: scalar
// arithmetic in a range loop, a while loop with a scalar condition, a loop
// calling a one-line user function and a loop reading vector elements. Each
// runs n iterations of its innermost body and displays its result.
#pragma once

#include <cstdint>
#include <string>

struct LoopShape {
  const char* name;
  const char* head;  // text before the iteration count
  const char* tail;  // text after it
};

// The vector shape goes round an inner loop of 1000 elements, so its
// iteration count is a multiple of 1000.
constexpr int64_t VectorShapeLength = 1000;

inline const LoopShape loopShapes[] = {
    {"ScalarSum", "s = 0; for i = 1:", ", s = s + i*i; end; disp(s)"},
    {"WhileScalar", "s = 0; k = 0; while k < ", ", k = k + 1; s = s + k; end; disp(s)"},
    {"UserFunction", "function y = sq(x)\n  y = x*x;\nendfunction\ns = 0; for i = 1:",
     ", s = s + sq(i); end; disp(s)"},
    {"VectorElement",
     "v = 1:1000; s = 0; for j = 1:", ", for k = 1:1000, s = s + v(k); end; end; disp(s)"},
};

inline std::string loopShapeText(const LoopShape& shape, int64_t iterations) {
  bool vector = std::string(shape.name) == "VectorElement";
  int64_t count = vector ? iterations / VectorShapeLength : iterations;
  return shape.head + std::to_string(count) + shape.tail;
}
