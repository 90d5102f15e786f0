// The generated definition of an anonymous function with one captured
// variable, read back into the arguments that generate it again: inline
// takes a trailing char argument as a parameter name, so a captured char
// value cannot follow the definition itself and is dumped in this form.
#include <cstring>

#include "engine/text/dump_internal.h"

namespace {

bool startsWith(const char* text, int length, const char* prefix) {
  int n = int(std::strlen(prefix));
  return length >= n && std::memcmp(text, prefix, size_t(n)) == 0;
}

bool endsWith(const char* text, int length, const char* suffix) {
  int n = int(std::strlen(suffix));
  return length >= n && std::memcmp(text + length - n, suffix, size_t(n)) == 0;
}

bool isNameByte(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

// The parameter list from `from` up to ')': names separated by commas, the
// captured one first (a function made with @() has no other).
bool readParameters(const char* text, int from, int length, GeneratedInline* g) {
  g->parameters = from;
  g->parameterCount = 0;
  int p = from;
  for (;;) {
    int start = p;
    while (p < length && isNameByte(text[p], p == start)) p++;
    if (p == start || p >= length) return false;
    g->parameterCount++;
    if (text[p] == ')') break;
    if (text[p] != ',') return false;
    p++;
  }
  g->parametersEnd = p;
  return g->parameterCount >= 1 && p + 1 < length && text[p + 1] == ';';
}

}  // namespace

bool readGeneratedInline(const char* text, int length, GeneratedInline* g) {
  constexpr const char* Plain = "function y=f(";
  constexpr const char* Passing = "function varargout=f(";
  g->passOutputs = startsWith(text, length, Passing);
  if (!g->passOutputs && !startsWith(text, length, Plain)) return false;
  int from = int(std::strlen(g->passOutputs ? Passing : Plain));
  if (!readParameters(text, from, length, g)) return false;
  int rest = g->parametersEnd + 2;
  const char* r = text + rest;
  int n = length - rest;
  if (!g->passOutputs) {
    // y=body;
    if (!startsWith(r, n, "y=") || !endsWith(r, n, ";") || n < 4) return false;
    g->body = rest + 2;
    g->bodyLength = n - 3;
    g->callee = -1;
    return true;
  }
  // varargout=apply(@g,{args},nargout); stands for the body g(args).
  constexpr const char* Head = "varargout=apply(@";
  constexpr const char* Tail = "},nargout);";
  int head = int(std::strlen(Head)), tail = int(std::strlen(Tail));
  if (!startsWith(r, n, Head) || !endsWith(r, n, Tail) || n < head + tail + 2) return false;
  int callee = rest + head;
  int calleeEnd = callee;
  while (calleeEnd < length - tail && text[calleeEnd] != ',' && text[calleeEnd] != '(') calleeEnd++;
  if (calleeEnd == callee || text[calleeEnd] != ',' || text[calleeEnd + 1] != '{') return false;
  g->callee = callee;
  g->calleeLength = calleeEnd - callee;
  g->body = calleeEnd + 2;
  g->bodyLength = length - tail - g->body;
  return true;
}
