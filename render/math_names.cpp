// The formula engine's tables: element names, named entities and colour
// names, and the lookups over them.
#include <cstring>

#include "render/math_tree.h"

namespace {

// The index of a name is its MathElementCode, because mathElementCode returns the position where
// it matched. Names and enumerators must be added, removed or moved together: "mroot" stands at 10
// for MathRoot, while "root" stands at 47 for MathRootContent. The array is sized by
// MathElementCount, so a name left out would leave a null pointer at the end for equalsAscii to
// read through.
const char* const elementNames[MathElementCount] = {
    "math",       "merror",     "mfenced",  "mfrac",      "mi",           "mn",        "mo",
    "mover",      "mpadded",    "mphantom", "mroot",      "mrow",         "ms",        "msqrt",
    "msub",       "msubsup",    "msup",     "mtable",     "mtd",          "mtext",     "mtr",
    "munder",     "munderover", "abs",      "apply",      "approx",       "arg",       "ci",
    "cn",         "conjugate",  "divide",   "eq",         "equivalent",   "factorial", "geq",
    "gt",         "imaginary",  "implies",  "leq",        "lt",           "max",       "min",
    "minus",      "neq",        "plus",     "power",      "real",         "root",      "times",
    "matrix",     "matrixrow",  "pi",       "eulergamma", "exponentiale", "infinity",  "notanumber",
    "imaginaryi", "false",      "true",
};

struct ColourName {
  const char* name;
  uint8_t rgb[3];
};
// parseMathColour walks all 16 rows, so the size and the rows must agree: a size raised without a
// new row would leave a null name for equalsAscii to read.
const ColourName colourNames[16] = {
    {"black", {0, 0, 0}},       {"silver", {192, 192, 192}}, {"gray", {128, 128, 128}},
    {"white", {255, 255, 255}}, {"maroon", {128, 0, 0}},     {"red", {255, 0, 0}},
    {"purple", {128, 0, 128}},  {"fuchsia", {255, 0, 255}},  {"green", {0, 128, 0}},
    {"lime", {0, 255, 0}},      {"olive", {128, 128, 0}},    {"yellow", {255, 255, 0}},
    {"navy", {0, 0, 128}},      {"blue", {0, 0, 255}},       {"teal", {0, 128, 128}},
    {"aqua", {0, 255, 255}},
};

// Compares a counted UTF-16 text with a zero-terminated ASCII name, letter case included. The text
// needs no terminator, since no unit at or past `n` is read.
bool equalsAscii(const char16_t* s, int32_t n, const char* ascii) {
  int32_t k = 0;
  for (; k < n && ascii[k]; k++) {
    // The step through uint8_t keeps a char above 127 from being sign-extended where char is
    // signed.
    if (s[k] != char16_t(uint8_t(ascii[k]))) return false;
  }
  // Both must end together: "re" leaves "red" unfinished, and "reds" stops at k = 3 with n = 4, so
  // neither a prefix nor a longer word matches.
  return k == n && ascii[k] == 0;
}

// Takes both letter cases, so "#FF8000" and "#ff8000" give the same colour, although the colour
// names themselves match in lower case only.
int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // not a digit: counts as 0
}

}  // namespace

// Searched in order before the five XML entities; the repeated rows are
// part of the table.
const XmlEntity MathEntityTable[] = {
    {"&InvisibleComma;", "\uE89C"},
    {"&ic;", "\uE89C"},
    {"&InvisibleTimes;", "\uE89E"},
    {"&it;", "\uE89E"},
    {"&ApplyFunction;", "\uE8A0"},
    {"&af;", "\uE8A0"},
    {"&ImaginaryI;", "i"},
    {"&plus;", "+"},
    {"&minus;", "\u2212"},
    {"&PlusMinus;", "\u00B1"},
    {"&plusmn;", "\u00B1"},
    {"&CenterDot;", "\u00B7"},
    {"&ne;", "\u2260"},
    {"&le;", "\u2264"},
    {"&ge;", "\u2265"},
    {"&ll;", "\u226A"},
    {"&Gg;", "\u226B"},
    {"&pi;", "\u03C0"},
    {"&ExponentialE;", "e"},
    {"&ee;", "e"},
    {"&infin;", "\u221E"},
    {"&infty;", "\u221E"},
    {"&NotANumber;", "NaN"},
    {"&nan;", "NaN"},
    {"&part;", "\u2202"},
    {"&PartialD;", "\u2202"},
    {"&sum;", "\u2211"},
    {"&Sum;", "\u2211"},
    {"&int;", "\u222B"},
    {"&Integral;", "\u222B"},
    {"&Int;", "\u222C"},
    {"&prime;", "\u2032"},
    {"&Prime;", "\u2033"},
    {"&prod;", "\u220F"},
    {"&Product;", "\u220F"},
    {"&sum;", "\u2211"},
    {"&Sum;", "\u2211"},
    {"&hellip;", "\u2026"},
    {"&vellip;", "\u22EE"},
    {"&true;", "true"},
    {"&false;", "false"},
    {"&times;", "\u00D7"},
    {"&divide;", "\u00F7"},
    {"&ensp;", "\u2002"},
    {"&emsp;", "\u2003"},
    {"&thinsp;", "\u2009"},
    {"&ndash;", "\u2013"},
    {"&mdash;", "\u2014"},
    {"&Vert;", "\u2016"},
    {"&ne;", "\u2260"},
    {"&le;", "\u2264"},
    {"&leq;", "\u2264"},
    {"&ge;", "\u2265"},
    {"&geq;", "\u2265"},
    {"&OverBar;", "\u203E"},
    {"&OverBrace;", "\u23DE"},
    {"&OverBracket;", "\u23B4"},
    {"&OverParenthesis;", "\u23DC"},
    {"&hat;", "^"},
    {"&dot;", "\u02D9"},
    {"&DoubleDot;", "\u00A8"},
    {"&TripleDot;", "\u20DB"},
    {"&DotDot;", "\u20DC"},
    {"&LeftArrow;", "\u2190"},
    {"&RightArrow;", "\u2192"},
    {"&LeftRightArrow;", "\u2194"},
    {"&UnderBar;", "_"},
    {"&UnderBrace;", "\u23DF"},
    {"&UnderBracket;", "\u23B5"},
    {"&UnderParenthesis;", "\u23DD"},
    {"&alpha;", "\u03B1"},
    {"&beta;", "\u03B2"},
    {"&gamma;", "\u03B3"},
    {"&delta;", "\u03B4"},
    {"&epsilon;", "\u03B5"},
    {"&zeta;", "\u03B6"},
    {"&eta;", "\u03B7"},
    {"&theta;", "\u03B8"},
    {"&iota;", "\u03B9"},
    {"&kappa;", "\u03BA"},
    {"&lambda;", "\u03BB"},
    {"&mu;", "\u03BC"},
    {"&nu;", "\u03BD"},
    {"&xi;", "\u03BE"},
    {"&omicron;", "\u03BF"},
    {"&rho;", "\u03C1"},
    {"&sigmav;", "\u03C2"},
    {"&sigma;", "\u03C3"},
    {"&tau;", "\u03C4"},
    {"&upsilon;", "\u03C5"},
    {"&phi;", "\u03C6"},
    {"&chi;", "\u03C7"},
    {"&psi;", "\u03C8"},
    {"&omega;", "\u03C9"},
    {"&thetav;", "\u03D1"},
    {"&vartheta;", "\u03D1"},
    {"&phiv;", "\u03D5"},
    {"&varphi;", "\u03D5"},
    {"&Gamma;", "\u0393"},
    {"&Delta;", "\u0394"},
    {"&Theta;", "\u0398"},
    {"&Lambda;", "\u039B"},
    {"&Xi;", "\u039E"},
    {"&Pi;", "\u03A0"},
    {"&Sigma;", "\u03A3"},
    {"&Upsilon;", "\u03D2"},
    {"&Phi;", "\u03A6"},
    {"&Psi;", "\u03A8"},
    {"&Omega;", "\u03A9"},
    {nullptr, nullptr},
};

// A linear search by exact spelling. MathUnknown is no failure for onMathStartElement, which
// stores it as the element code and builds the node all the same.
int32_t mathElementCode(const char16_t* name, int32_t length) {
  for (int32_t code = 0; code < MathElementCount; code++) {
    if (equalsAscii(name, length, elementNames[code])) return code;
  }
  return MathUnknown;
}

// Writes `colour` only when it returns true. After a false result the caller still holds the bytes
// it had, such as those a node copied from its parent.
bool parseMathColour(const char16_t* value, uint8_t colour[3]) {
  int32_t n = 0;
  while (value[n]) n++;
  if (n > 0 && value[0] == '#') {
    // The count includes the '#', so 4 means three digits and 7 means six.
    if (n == 4) {
      // 17 times a digit puts it in both halves of the byte: "#f80" gives 255, 136 and 0, the same
      // as "#ff8800".
      for (int k = 0; k < 3; k++) colour[k] = uint8_t(17 * hexValue(value[1 + k]));
      return true;
    }
    if (n == 7) {
      // The pairs start at units 1, 3 and 5: in "#80ff00" the first is 16 * 8 + 0 = 128.
      for (int k = 0; k < 3; k++)
        colour[k] = uint8_t(16 * hexValue(value[1 + 2 * k]) + hexValue(value[2 + 2 * k]));
      return true;
    }
    // No name in the table begins with '#', so a search there could not succeed.
    return false;
  }
  for (const ColourName& c : colourNames) {
    if (equalsAscii(value, n, c.name)) {
      std::memcpy(colour, c.rgb, 3);
      return true;
    }
  }
  return false;
}
