/*
 * Extracts function names from documentation text and from example source. listedNames and
 * tableRowName both pass the inside of a code span to spanName, so they accept the same two forms.
 * calledNames works on source code instead: one scan collects the calls in order and the defined
 * names in a set, and the two are compared only after the scan. No function keeps state between
 * calls.
 */
#include "tests/docs/presented_names.h"

#include <cctype>
#include <set>

namespace reference {

namespace {

// The cast is needed because std::isalpha is undefined for negative values, which bytes above 0x7F
// can be where char is signed.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Span {
  size_t begin, end;  // of the whole span, backticks included
  std::string text;
};

// Each backtick is paired with the next one, and a last one without a partner is ignored. The
// offsets let listedNames look at the text between and around spans.
std::vector<Span> codeSpans(const std::string& text) {
  std::vector<Span> spans;
  for (size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
    size_t close = text.find('`', at + 1);
    if (close == std::string::npos) break;
    spans.push_back({at, close + 1, text.substr(at + 1, close - at - 1)});
    at = close + 1;
  }
  return spans;
}

// The name of a span that is a bare name or a call "name(...)"; empty else.
std::string spanName(const std::string& span) {
  size_t n = 0;
  if (span.empty() || !isNameStart(span[0])) return "";
  while (n < span.size() && isNameByte(span[n])) n++;
  if (n == span.size()) return span;
  // Only the character after the name and the last one are tested: "disp(x)" gives "disp", "a + b"
  // gives nothing.
  return span[n] == '(' && span.back() == ')' ? span.substr(0, n) : "";
}

// Spans with nothing but blanks between them are not joined, since the trimmed text is then empty
// and matches no joiner.
bool isJoiner(std::string between) {
  size_t a = between.find_first_not_of(' '), b = between.find_last_not_of(' ');
  between = a == std::string::npos ? "" : between.substr(a, b - a + 1);
  return between == "," || between == "and" || between == "or" || between == ", and" ||
         between == ", or";
}

const std::set<std::string> keywords = {
    "if", "elseif", "else", "end", "for", "while", "switch", "case", "otherwise", "try", "catch",
    "function", "return", "break", "continue", "do", "until", "global", "persistent", "endfunction",
    // Options of menu entries in application files.
    "_enable", "_checkmark"};

}  // namespace

std::vector<std::string> listedNames(const std::string& text, const IsBuiltin& isBuiltin) {
  std::vector<std::string> names;
  std::vector<Span> spans = codeSpans(text);
  for (size_t i = 0; i < spans.size();) {
    // Spans i to j - 1 form the longest joined run. The next round starts at j, so no span belongs
    // to two runs.
    size_t j = i + 1;
    while (j < spans.size() &&
           isJoiner(text.substr(spans[j - 1].end, spans[j].begin - spans[j - 1].end)))
      j++;
    std::vector<std::string> run;
    bool allNames = true, anyBuiltin = false;
    for (size_t k = i; k < j; k++) {
      std::string name = spanName(spans[k].text);
      allNames = allNames && !name.empty();
      anyBuiltin = anyBuiltin || (!name.empty() && isBuiltin(name));
      run.push_back(name);
    }
    // The run is the whole of a parenthesis: "(`disp`, `fprintf`)".
    size_t before = text.find_last_not_of(' ', spans[i].begin == 0 ? 0 : spans[i].begin - 1);
    size_t after = text.find_first_not_of(' ', spans[j - 1].end);
    bool enclosed = spans[i].begin > 0 && before != std::string::npos && text[before] == '(' &&
                    after != std::string::npos && text[after] == ')';
    // One built-in vouches for the whole run, so names that isBuiltin refuses are returned as
    // well: "(`disp`, `foo`)" gives both if only disp is known.
    if (j - i >= 2 && enclosed && allNames && anyBuiltin)
      names.insert(names.end(), run.begin(), run.end());
    i = j;
  }
  return names;
}

std::string tableRowName(const std::string& row) {
  if (row.rfind("|", 0) != 0) return "";
  // A row without a second bar is one cell up to its end. "| `abs(x)` | text" gives the cell
  // "`abs(x)`" after trimming and then the name "abs".
  size_t end = row.find('|', 1);
  std::string cell = row.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
  if (a == std::string::npos) return "";
  cell = cell.substr(a, b - a + 1);
  if (cell.size() < 3 || cell.front() != '`' || cell.back() != '`') return "";
  return spanName(cell.substr(1, cell.size() - 2));
}

std::vector<std::string> calledNames(const std::string& source) {
  // Keywords start out as defined, so "if(x)" is not reported as a call.
  std::set<std::string> defined(keywords.begin(), keywords.end()), called;
  std::vector<std::string> order;
  size_t lineStart = 0;
  bool declaring = false;            // a function line or a declaration of variables
  std::vector<std::string> bracket;  // names inside [ ... ], defined by a following "="
  int depth = 0;
  char previous = ' ';
  for (size_t i = 0; i < source.size();) {
    char c = source[i];
    if (c == '\n') {
      lineStart = ++i;
      declaring = false;
      previous = ' ';
      continue;
    }
    // True at the first character of a line and at its first one that is not blank. On an indented
    // line the second time decides, because the first finds an empty word.
    if (i == lineStart || source.find_first_not_of(" \t", lineStart) == i) {
      size_t e = i;
      while (e < source.size() && isNameByte(source[e])) e++;
      std::string first = source.substr(i, e - i);
      // Until the line ends, each name met counts as defined: "function y = f(x)" defines y, f and
      // x.
      declaring = first == "function" || first == "variables" || first == "variable" ||
                  first == "define" || first == "global" || first == "persistent" || first == "for";
    }
    // Comments and strings.
    if ((c == '/' && i + 1 < source.size() && source[i + 1] == '/') || c == '%') {
      while (i < source.size() && source[i] != '\n') i++;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      size_t e = source.find("*/", i + 2);
      i = e == std::string::npos ? source.size() : e + 2;
      continue;
    }
    // A single quote directly after an operand is a transpose, as in "a'"; after a blank or an
    // opening parenthesis it starts a string. `previous` therefore has to record blanks too.
    bool transpose = isNameByte(previous) || previous == ')' || previous == ']' ||
                     previous == '\'' || previous == '.';
    if (c == '"' || (c == '\'' && !transpose)) {
      // An unclosed string ends at the line end. The newline itself is left for the next round,
      // which resets the line state.
      size_t e = source.find_first_of(std::string(1, c) + "\n", i + 1);
      i = e == std::string::npos || source[e] == '\n' ? (e == std::string::npos ? source.size() : e)
                                                      : e + 1;
      // The string now counts as an operand, so a single quote right behind it does not open
      // another.
      previous = 'x';
      continue;
    }
    if (c == '[') {
      if (depth++ == 0) bracket.clear();
    } else if (c == ']') {
      if (depth > 0) depth--;
      if (depth == 0) {
        // In "[q, r] = f(x)" the names q and r become defined, while "[q, r] == x" defines
        // nothing. This waits for the outermost bracket to close.
        size_t e = source.find_first_not_of(" \t", i + 1);
        if (e != std::string::npos && source[e] == '=' &&
            (e + 1 >= source.size() || source[e + 1] != '='))
          defined.insert(bracket.begin(), bracket.end());
      }
    }
    // The test of `previous` keeps the "e" of "1e3" from being read as a name.
    if (isNameStart(c) && !isNameByte(previous)) {
      size_t e = i;
      while (e < source.size() && isNameByte(source[e])) e++;
      std::string name = source.substr(i, e - i);
      size_t next = source.find_first_not_of(" \t", e);
      char after = next == std::string::npos ? '\n' : source[next];
      bool assigned = after == '=' && next + 1 < source.size() && source[next + 1] != '=';
      if (declaring || assigned) defined.insert(name);
      if (depth > 0) bracket.push_back(name);
      // The parenthesis must follow the name directly. Inserting into `called` lets only the first
      // call of a name into `order`.
      if (e < source.size() && source[e] == '(' && previous != '.' && !declaring &&
          called.insert(name).second)
        order.push_back(name);
      previous = source[e - 1];
      i = e;
      continue;
    }
    previous = c;
    i++;
  }
  // Filtering after the scan lets a definition further down cover an earlier call. The result
  // keeps the order of first calls.
  std::vector<std::string> result;
  for (const std::string& name : order)
    if (defined.count(name) == 0) result.push_back(name);
  return result;
}

}  // namespace reference
