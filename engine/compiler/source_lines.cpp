// Function sources for listings: read into free stack space and walked line
// by line.
#include "engine/compiler/source_lines.h"

#include "engine/compiler/scan.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/vm/functable.h"

// The buffer is borrowed, not reserved: nothing here moves a stack top, so the text in source
// stays good only until something else is written to that stack's free space. On any error source
// is left untouched.
int readFunctionSourceIntoFreeSpace(EngineContext* ctx, int32_t function, bool descriptorStack,
                                    FunctionSource* source) {
  char* buffer = nullptr;
  int32_t capacity = 0;
  if (descriptorStack) {
    // Descriptor stack space is counted in 4-byte words. The product is taken in 64 bits so that
    // it cannot overflow before it is clamped to INT32_MAX.
    int64_t room = 4 * (int64_t(ctx->descCapacity) - ctx->descTop);
    buffer = reinterpret_cast<char*>(ctx->descBase + ctx->descTop);
    capacity = int32_t(room > INT32_MAX ? INT32_MAX : room);
  } else {
    void* p = nullptr;
    getDataStackFreeSpace(ctx, &capacity, &p);
    buffer = static_cast<char*>(p);
  }
  // Through the compiler's hook, which the library reader installs.
  ReadFunctionSourceFn read = getFunctionCompilerHooks().readFunctionSource;
  if (read == nullptr) return ErrorNotSupported;
  int32_t length = 0, line = 1;
  int st = read(ctx, function, buffer, capacity, &length, &line);
  // The read hook does not know which stack it fills, so its data overflow is renamed here to tell
  // the caller which stack was too small.
  if (st == ErrorDataOverflow && descriptorStack) st = ErrorStackOverflow;
  if (st) return st;
  *source = FunctionSource{buffer, length, line};
  return 0;
}

int32_t sourceLineEnd(const FunctionSource& source, int32_t position) {
  while (position < source.length && source.text[position] != '\n' && source.text[position] != '\r')
    position++;
  return position;
}

int32_t nextSourceLine(const FunctionSource& source, int32_t position) {
  int32_t end = sourceLineEnd(source, position);
  if (end >= source.length) return source.length;
  char c = source.text[end];
  // Only the opposite character completes a pair. In "a\r\nb" the next line starts at 3; in
  // "a\n\nb" it starts at 2, so the empty line still counts as a line.
  char pair = c == '\r' ? '\n' : '\r';
  return end + 1 < source.length && source.text[end + 1] == pair ? end + 2 : end + 1;
}

bool lineStartsFunction(EngineContext* ctx, const FunctionSource& source, int32_t position,
                        bool orDefine) {
  // Passing the line's end as the text length keeps the skip from running on into the next line.
  int32_t end = sourceLineEnd(source, position);
  skipBlanksAndComments(ctx, source.text, end, &position, true, false, nullptr);
  return matchKeyword(source.text, end, &position, "function") ||
         (orDefine && matchKeyword(source.text, end, &position, "define"));
}
